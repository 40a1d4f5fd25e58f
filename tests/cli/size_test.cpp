/*
 * Checks that sizes given as text become counts of 512-byte sectors, that bad sizes are refused
 * with a message that explains why, and that formatted sizes parse back to the same count.
 */
#include "size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "errors.h"

namespace wqx::cli {
namespace {

struct SizeCase {
    const char* text;
    // The unit for a number without a suffix; a suffix overrides it, so "2048s" is 2048 sectors
    // even with Megabytes.
    PlainUnit plain;
    std::uint64_t sectors;
};

class ParseSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ParseSize, CountsSectors) {
    const auto& c = GetParam();
    EXPECT_EQ(parse_size(c.text, c.plain), c.sectors) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Units, ParseSize,
    ::testing::Values(SizeCase{"2048s", PlainUnit::Megabytes, 2048}, SizeCase{"2048S", PlainUnit::Sectors, 2048},
                      SizeCase{"512K", PlainUnit::Sectors, 1024}, SizeCase{"1k", PlainUnit::Sectors, 2},
                      SizeCase{"64M", PlainUnit::Sectors, 64 * 2048}, SizeCase{"64MiB", PlainUnit::Sectors, 64 * 2048},
                      SizeCase{"64mb", PlainUnit::Sectors, 64 * 2048}, SizeCase{"4G", PlainUnit::Sectors, 4ull << 21},
                      SizeCase{"2T", PlainUnit::Sectors, 2ull << 31}, SizeCase{"0", PlainUnit::Megabytes, 0},
                      // A plain number is in the caller's unit.
                      SizeCase{"100", PlainUnit::Megabytes, 100 * 2048}, SizeCase{"100", PlainUnit::Sectors, 100},
                      // The largest count that fits.
                      SizeCase{"18446744073709551615s", PlainUnit::Sectors, UINT64_MAX},
                      SizeCase{"8589934591T", PlainUnit::Sectors, 8589934591ull << 31}));

struct BadSize {
    const char* text;
    const char* says;  // part of the message
};

TEST(ParseSizeErrors, AreUsageErrorsThatSayWhy) {
    // The limit is exact: 8589934592T is 2^33 * 2^31 = 2^64 sectors, one step past the largest T
    // value accepted above. 18446744073709551615M fits 64 bits only until it is multiplied by
    // 2048, and the twenty nines do not fit even as a plain number.
    const BadSize cases[] = {
        {"", "expected a number"},
        {"G", "expected a number"},
        {"-1M", "expected a number"},
        {" 4G", "expected a number"},
        {"1.5G", "whole numbers"},
        {"12X", "unknown unit \"X\""},
        {"4GG", "unknown unit"},
        {"4sB", "unknown unit"},
        {"4G ", "unknown unit"},
        {"8589934592T", "too large"},
        {"18446744073709551615M", "too large"},
        {"99999999999999999999", "too large"},
    };
    for (const auto& c : cases) {
        try {
            parse_size(c.text, PlainUnit::Sectors);
            ADD_FAILURE() << "accepted \"" << c.text << "\"";
        } catch (const CliError& e) {
            EXPECT_EQ(e.status(), ExitStatus::Usage) << c.text;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.text << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("\"" + std::string(c.text) + "\""), std::string::npos)
                << "the message quotes the input: " << e.what();
        }
    }
}

TEST(FormatSize, PicksTheLargestExactUnitAndReadsBack) {
    // 2050 sectors are 1025K, but 2049 is odd and stays in sectors. 0 divides by every unit and is
    // still written "0s".
    const struct {
        std::uint64_t sectors;
        const char* text;
    } cases[] = {{0, "0s"},       {1, "1s"},          {2, "1K"},          {2049, "2049s"},
                 {2050, "1025K"}, {4ull << 21, "4G"}, {3ull << 31, "3T"}, {UINT64_MAX, "18446744073709551615s"}};
    for (const auto& c : cases) {
        EXPECT_EQ(format_size(c.sectors), c.text);
        // Megabytes is the plain unit here so that a missing suffix would show: "1" would read
        // back as 2048 sectors, "1s" as 1.
        EXPECT_EQ(parse_size(format_size(c.sectors), PlainUnit::Megabytes), c.sectors) << c.text;
    }
}

}  // namespace
}  // namespace wqx::cli
