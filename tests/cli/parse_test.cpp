/*
 * Checks the parsers for letters, ids, hex numbers and opcodes, each with accepted spellings first
 * and then rejected ones, which must throw a usage error.
 */
#include "parse.h"

#include <gtest/gtest.h>

#include "errors.h"

namespace wqx::cli {
namespace {

// Takes function pointers and lambdas alike; a parser that returns normally has failed the test.
void expect_usage_error(auto parse, const char* text) {
    try {
        parse(text);
        ADD_FAILURE() << "accepted \"" << text << "\"";
    } catch (const CliError& e) {
        EXPECT_EQ(e.status(), ExitStatus::Usage) << text;
    }
}

TEST(ParseLetter, AcceptsTheUsualSpellings) {
    for (const char* text : {"D", "d", "D:", "d:\\"}) EXPECT_EQ(parse_letter(text), 'D') << text;
    for (const char* text : {"", "DE", "1", ":", "D\\x", "D::"}) expect_usage_error(parse_letter, text);
}

TEST(ParseId, IsAWholeDecimalNumber) {
    EXPECT_EQ(parse_id("17"), 17u);
    // 4294967296 is 2^32, one too many for 32 bits; it must not wrap to 0.
    for (const char* text : {"", "x", "1x", "-1", "4294967296"}) expect_usage_error(parse_id, text);
}

TEST(ParseHex, StopsAtTheLimit) {
    EXPECT_EQ(parse_hex("1000", 0xFFFF, "pid"), 0x1000u);
    EXPECT_EQ(parse_hex("0xffff", 0xFFFF, "pid"), 0xFFFFu);
    for (const char* text : {"", "0x", "10000", "12g", "-1"}) {
        // The lambda fixes the limit and the name, as the helper passes only the text.
        expect_usage_error([](const char* t) { return parse_hex(t, 0xFFFF, "pid"); }, text);
    }
}

TEST(ParseOpcode, ReadsOperationAndOptionalSubCode) {
    const auto plain = parse_opcode("28");
    EXPECT_EQ(plain.op, 0x28);
    EXPECT_FALSE(plain.sub.has_value());
    const auto vendor = parse_opcode("0xf0:2A");
    EXPECT_EQ(vendor.op, 0xF0);
    EXPECT_EQ(vendor.sub, 0x2A);
    for (const char* text : {"", ":2A", "F0:", "100", "F0:100", "F0:2A:1"}) expect_usage_error(parse_opcode, text);
}

}  // namespace
}  // namespace wqx::cli
