// The retry limit end to end: a device with files on its public and its security
// partition and in its reserved area's hex area; the last wrong password wipes the
// security partition and nothing else.
#include <algorithm>
#include <numeric>

#include "access/disk_frame.h"
#include "tests/partition/partition_bench.h"
#include "wqx/reserved.h"

namespace wqx::partition_test {
namespace {

constexpr std::uint64_t kCapacity = 128 * 2048;
constexpr std::uint32_t kSecurity = 32 * 2048;
constexpr std::uint32_t kReserved = 4 * 2048;
constexpr std::uint32_t kHexSectors = 64;

class RetryWipe : public PartitionBench, public ::testing::WithParamInterface<Model> {
protected:
    std::uint8_t counter(char letter) {
        std::uint8_t left = 0xEE;
        EXPECT_EQ(GetPasswordRetryCount(&left, letter), 1);
        return left;
    }

    std::pair<std::uint32_t, std::uint32_t> hex_area(char letter) {
        access::DiskFrame frame(letter);
        std::uint32_t first = 0, last = 0;
        EXPECT_EQ(FSGetHexArea(&frame.record(), &first, &last), 1);
        return {first, last};
    }

    std::vector<std::uint8_t> reserved_sector(char letter, std::uint32_t lba) {
        std::vector<std::uint8_t> sector(512);
        EXPECT_EQ(ReadHiddenArea(letter, lba, 1, sector.data()), 1);
        return sector;
    }
};

TEST_P(RetryWipe, TheLastWrongPasswordWipesOnlyTheSecurityPartition) {
    const auto d = add(GetParam(), kCapacity);
    ASSERT_EQ(SetDiskCurrentMode(0, 0, 0, kReserved, WQX_MODE_PUBLIC_ONLY, d.letters.front().letter, WQX_NO_WINDOW),
              WQX_RESULT_SUCCESS);
    const char letter = bench().replug(d.id).letters.front().letter;
    ASSERT_EQ(CreateSecurityPartition(kSecurity, "secret", letter), WQX_SETUP_DONE);
    const char unit = bench().replug(d.id).letters.front().letter;

    ASSERT_EQ(FSFormatDisk(kHexSectors, unit), 1);
    const auto [hex_first, hex_last] = hex_area(unit);
    ASSERT_EQ(hex_last - hex_first + 1, kHexSectors);
    std::vector<std::uint8_t> hex_data(2 * 512);
    std::iota(hex_data.begin(), hex_data.end(), std::uint8_t{7});
    ASSERT_EQ(WriteHiddenArea(unit, hex_first, 1, hex_data.data()), 1);
    ASSERT_EQ(WriteHiddenArea(unit, hex_last, 1, hex_data.data() + 512), 1);

    put_file(unit, "PUBLIC.BIN", TestData(40000, 'p'));
    ASSERT_NE(LoginSecurityDisk("secret", unit), 0);
    put_file(unit, "SECRET.BIN", TestData(40000, 's'));
    ASSERT_EQ(LoginSecurityDisk(std::string(17, '\xFF').c_str(), unit), 0);

    ASSERT_EQ(VerifyPasswordWithRetry(4, "secret", unit), 1);
    EXPECT_EQ(counter(unit), 4);
    for (const int left : {3, 2}) {
        EXPECT_EQ(VerifyPasswordWithRetry(4, "wrong", unit), 0);
        EXPECT_EQ(counter(unit), left);
    }
    ASSERT_NE(LoginSecurityDisk("secret", unit), 0);
    EXPECT_EQ(get_file(unit, "SECRET.BIN"), TestData(40000, 's')) << "two wrong passwords leave the data";
    ASSERT_EQ(LoginSecurityDisk(std::string(17, '\xFF').c_str(), unit), 0);

    EXPECT_EQ(VerifyPasswordWithRetry(4, "wrong", unit), 1);
    EXPECT_EQ(counter(unit), 0);
    EXPECT_EQ(IsPasswordSet(unit), 0);
    const auto reserved0 = reserved_sector(unit, 0);
    EXPECT_EQ(std::string(reserved0.begin(), reserved0.begin() + 29), "WQX Reserved Zone Description");
    EXPECT_EQ(reserved_sector(unit, hex_first), std::vector<std::uint8_t>(hex_data.begin(), hex_data.begin() + 512));
    EXPECT_EQ(reserved_sector(unit, hex_last), std::vector<std::uint8_t>(hex_data.begin() + 512, hex_data.end()));

    // A plug shows the public view; a new password opens the security view again.
    const char after = bench().replug(d.id).letters.front().letter;
    EXPECT_EQ(get_file(after, "PUBLIC.BIN"), TestData(40000, 'p'));
    ASSERT_EQ(ChangePassword("", "again", "", after), 1);
    ASSERT_NE(LoginSecurityDisk("again", after), 0);
    EXPECT_EQ(unit_sectors(after), kSecurity);
    EXPECT_EQ(get_file(after, "SECRET.BIN"), "");
    ExpectValidDisk(after, "the wiped security partition");

    EXPECT_EQ(VerifyPasswordWithRetry(5, "again", after), 1);
    EXPECT_EQ(counter(after), 5) << "a correct password refills the counter";
}

INSTANTIATE_TEST_SUITE_P(OlderAndNewer, RetryWipe, ::testing::Values(Model::Older, Model::M4190, Model::M4190QT),
                         [](const ::testing::TestParamInfo<Model>& p) { return "m" + ModelName(p.param); });

}  // namespace
}  // namespace wqx::partition_test
