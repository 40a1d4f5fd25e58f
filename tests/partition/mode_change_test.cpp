// The mode change on every controller profile and into every mode, with sizes that fit
// and sizes that must be scaled: after a re-plug the device reports the mode and the
// sizes of the rules, and every disk region the host sees is a valid MBR + FAT disk of
// the region's size. The odd capacity leaves remainders that are no multiple of 1,024
// sectors, which the older controllers' rounding must not let the reading disagree with.
#include <tuple>

#include "partition/default_password.h"
#include "partition/layout_fields.h"
#include "partition/mode_plan.h"
#include "tests/partition/partition_bench.h"
#include "wqx/access.h"

namespace wqx::partition_test {
namespace {

using partition::ModeSizes;

constexpr std::uint32_t kCapacity = 128 * 2048;  // 128 MiB
constexpr std::uint32_t kMiB = 2048;

struct Sizing {
    const char* name;
    ModeSizes requested;  // public, security, independent
    std::uint32_t reserved;
    std::uint32_t capacity = kCapacity;
};

const Sizing kFits{"fits", {30 * kMiB, 20 * kMiB, 25 * kMiB}, 1500};
const Sizing kScaled{"scaled", {100 * kMiB, 75 * kMiB, 50 * kMiB}, 4 * kMiB};
const Sizing kOdd{"odd", {50 * kMiB, 20 * kMiB + 1, 25 * kMiB + 3}, 0, 300001};

using Param = std::tuple<Model, int, Sizing>;

std::string SecurityPassword(Model m) {
    if (!IsNewer(m)) return "";  // older controllers keep the password length as it was: none
    const auto p = partition::LoadDefaultPassword();
    return std::string(p.begin(), p.end());
}

class ModeChange : public PartitionBench, public ::testing::WithParamInterface<Param> {
protected:
    void ExpectSecurityView(char letter, Model model, std::uint32_t size) {
        ASSERT_NE(LoginSecurityDisk(SecurityPassword(model).c_str(), letter), 0);
        EXPECT_EQ(unit_sectors(letter), size);
        ExpectValidDisk(letter, "security region");
        LoginSecurityDisk(std::string(17, '\xFF').c_str(), letter);
    }
};

TEST_P(ModeChange, ReportsTheModeAndLeavesEveryRegionFormatted) {
    const auto [model, mode, sizing] = GetParam();
    const auto device = add(model, sizing.capacity);
    const char letter = device.letters.front().letter;
    ASSERT_EQ(SetDiskCurrentMode(sizing.requested.public_size, sizing.requested.security_size,
                                 sizing.requested.independent_size, sizing.reserved, mode, letter, WQX_NO_WINDOW),
              WQX_RESULT_SUCCESS);
    const auto plugged = bench().replug(device.id);
    const std::vector<char> disks = disk_letters(plugged);

    const std::uint32_t reserved = partition::RoundDown(sizing.reserved);
    const std::uint32_t available = sizing.capacity - reserved;
    const auto gen = IsNewer(model) ? partition::Generation::Newer : partition::Generation::Older;
    const auto expected = *partition::PlanModeSizes(mode, available, sizing.requested, gen);

    std::uint32_t total = 0, pub = 0, sec = 0, ind = 0, res = 0;
    std::uint8_t wp = 0xEE;
    EXPECT_EQ(GetDiskCurrentMode(&total, &pub, &sec, &ind, &res, &wp, plugged.letters.back().letter), mode);
    EXPECT_EQ(total, sizing.capacity);
    EXPECT_EQ(res, reserved);
    EXPECT_EQ(pub, expected.public_size);
    EXPECT_EQ(sec, expected.security_size);
    EXPECT_EQ(ind, expected.independent_size);
    EXPECT_EQ(wp, 0);

    // The disk units in LUN order, with the size each must have.
    std::vector<std::uint32_t> sizes;
    switch (mode) {
    case 0:
        sizes = {available};
        break;
    case 1:
    case 2:
    case 4:
        sizes = {expected.public_size};
        break;
    case 3:
        sizes = {expected.independent_size, expected.public_size};
        break;
    default:
        break;
    }
    ASSERT_EQ(disks.size(), sizes.size());
    for (std::size_t i = 0; i < disks.size(); ++i) {
        EXPECT_EQ(unit_sectors(disks[i]), sizes[i]);
        ExpectValidDisk(disks[i], "disk unit " + std::to_string(i));
    }
    if (mode == 1 || mode == 3 || mode == 4) ExpectSecurityView(disks.back(), model, expected.security_size);

    // The library finds the CD-ROM unit from the configuration it reads back, which each
    // family keeps in its own place.
    std::string cdroms;
    for (const auto& u : plugged.letters)
        if (u.type == sim::UnitType::CdRom) cdroms += u.letter;
    EXPECT_EQ(cdroms.empty(), mode != 2 && mode != 4 && mode != 5);
    char listed[WQX_DEVICE_TABLE_SIZE] = {};
    EXPECT_EQ(std::string(listed, static_cast<std::size_t>(ListCdromDrives(listed))), cdroms);
}

INSTANTIATE_TEST_SUITE_P(AllProfiles, ModeChange,
                         ::testing::Combine(::testing::ValuesIn(kAllModels), ::testing::Range(0, 6),
                                            ::testing::Values(kFits, kScaled, kOdd)),
                         [](const ::testing::TestParamInfo<Param>& p) {
                             return "m" + ModelName(std::get<0>(p.param)) + "_mode" +
                                    std::to_string(std::get<1>(p.param)) + "_" + std::get<2>(p.param).name;
                         });

// The older controllers keep the security size in 32 bits of 1,024-sector units, split
// over two 16-bit fields: a security region of 32 GiB and more reads whole.
class LargeSecurity : public PartitionBench {
protected:
    std::uint64_t capacity_of(char letter) {
        std::vector<std::uint8_t> answer(8);
        if (!send(letter, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, host::DataDirection::In, answer)) return 0;
        return (std::uint64_t{answer[0]} << 24 | std::uint64_t{answer[1]} << 16 | std::uint64_t{answer[2]} << 8 |
                answer[3]) +
               1;
    }
};

TEST_F(LargeSecurity, OlderControllersReadItWhole) {
    constexpr std::uint32_t k64GiB = 64U << 21;
    const auto device = add(Model::Older, k64GiB);
    const char letter = device.letters.front().letter;
    ASSERT_EQ(SetDiskCurrentMode(10240 * kMiB, 0, 0, 0, 1, letter, WQX_NO_WINDOW), WQX_RESULT_SUCCESS);
    bench().replug(device.id);
    std::uint32_t sec = 0;
    ASSERT_EQ(GetDiskCurrentMode(nullptr, nullptr, &sec, nullptr, nullptr, nullptr, letter), 1);
    EXPECT_EQ(sec, k64GiB - 10240 * kMiB);
    ASSERT_NE(LoginSecurityDisk("", letter), 0);
    EXPECT_EQ(capacity_of(letter), sec);
}

}  // namespace
}  // namespace wqx::partition_test
