/*
 * Feeds the command line's text parsers with spellings they must accept and spellings they must
 * refuse. A refusal has to be a CliError with the right exit status, which a shared helper checks
 * for plain usage errors. Unit names are tried against a fake lookup that records whether it was
 * asked, so no real host is needed.
 */
#include "parse.h"

#include <gtest/gtest.h>

#include "errors.h"
#include "wqx/host.h"

namespace wqx::cli {
namespace {

// A template, so that it takes both plain functions and lambdas. An exception of another type is
// not caught here and fails the test.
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

// A unit's name goes to the host's lookup; a letter never does, and text that is
// neither is refused before any lookup.
TEST(ParseUnit, LettersStayLettersAndNamesAreLookedUp) {
    const struct {
        const char* text;
        int answer;  // the lookup's code
        char letter;
        ExitStatus status;  // Success: `letter` is the outcome
        bool looked_up;
    } cases[] = {
        {"d:", WQX_UNIT_NAME_FOUND, 'D', ExitStatus::Success, false},
        {"/dev/sdb", WQX_UNIT_NAME_FOUND, 'F', ExitStatus::Success, true},
        {"\\\\.\\F:", WQX_UNIT_NAME_FOUND, 'F', ExitStatus::Success, true},
        {"serial:WQX1", WQX_UNIT_NAME_FOUND, 'F', ExitStatus::Success, true},
        {"serial:WQX1", WQX_UNIT_NAME_AMBIGUOUS, 0, ExitStatus::Usage, true},
        {"/dev/sdq", WQX_UNIT_NAME_UNKNOWN, 0, ExitStatus::NotFound, true},
        {"sdb", WQX_UNIT_NAME_FOUND, 0, ExitStatus::Usage, false},
        {"WQX1", WQX_UNIT_NAME_FOUND, 0, ExitStatus::Usage, false},
        {"", WQX_UNIT_NAME_FOUND, 0, ExitStatus::Usage, false},
    };
    for (const auto& c : cases) {
        bool looked_up = false;
        const UnitNameLookup lookup = [&](const std::string& name, char& letter) {
            looked_up = true;
            EXPECT_EQ(name, c.text);
            // Set whatever the code, so the ambiguous and unknown cases show that the code decides
            // and not the letter.
            letter = 'F';
            return c.answer;
        };
        try {
            EXPECT_EQ(parse_unit(c.text, lookup), c.letter) << c.text;
            // Catches a case that should have been refused but returned.
            EXPECT_EQ(c.status, ExitStatus::Success) << c.text;
        } catch (const CliError& e) {
            EXPECT_EQ(e.status(), c.status) << c.text;
        }
        // Outside the try block, so it holds for refused text too.
        EXPECT_EQ(looked_up, c.looked_up) << c.text;
    }
}

TEST(ParseId, IsAWholeDecimalNumber) {
    EXPECT_EQ(parse_id("17"), 17u);
    // The last one is 2^32, one more than 32 bits hold.
    for (const char* text : {"", "x", "1x", "-1", "4294967296"}) expect_usage_error(parse_id, text);
}

TEST(ParseHex, StopsAtTheLimit) {
    EXPECT_EQ(parse_hex("1000", 0xFFFF, "pid"), 0x1000u);
    // The limit itself is accepted; 10000, one above it, is refused below.
    EXPECT_EQ(parse_hex("0xffff", 0xFFFF, "pid"), 0xFFFFu);
    for (const char* text : {"", "0x", "10000", "12g", "-1"}) {
        // The lambda supplies the limit and name, as the helper passes only the text.
        expect_usage_error([](const char* t) { return parse_hex(t, 0xFFFF, "pid"); }, text);
    }
}

TEST(ParseOpcode, ReadsOperationAndOptionalSubCode) {
    const auto plain = parse_opcode("28");
    EXPECT_EQ(plain.op, 0x28);
    EXPECT_FALSE(plain.sub.has_value());
    const auto vendor = parse_opcode("0xf0:2A");
    EXPECT_EQ(vendor.op, 0xF0);
    // An empty optional never equals a value, so this also proves the sub-code is present.
    EXPECT_EQ(vendor.sub, 0x2A);
    for (const char* text : {"", ":2A", "F0:", "100", "F0:100", "F0:2A:1"}) expect_usage_error(parse_opcode, text);
}

}  // namespace
}  // namespace wqx::cli
