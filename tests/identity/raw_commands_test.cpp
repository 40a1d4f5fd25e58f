// The flash information block and raw commands on a drive letter's device.
#include <gtest/gtest.h>

#include <array>

#include "tests/reserved/bench_layouts.h"
#include "wqx/identity.h"
#include "wqx/reserved.h"

namespace wqx::test {
namespace {

std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

TEST_F(DeviceFixture, FlashInformationIsHandedOutAsFarAsTheBufferReaches) {
    const sim::BenchDevice d = add_with_layout(sim::Model::M4190, Layout(), 8 * 2048);
    std::array<std::uint8_t, 512> full{};
    ASSERT_EQ(GetFlashInfo(full.data(), letter_of(d), 512), 1);
    EXPECT_EQ(Be32(full.data() + 28), 8u * 2048);  // the user area of the newer controllers

    std::array<std::uint8_t, 128> part;
    part.fill(0xEE);
    ASSERT_EQ(GetFlashInfo(part.data(), letter_of(d), 100), 1);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 100, full.begin()));
    EXPECT_TRUE(std::all_of(part.begin() + 100, part.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

TEST_F(DeviceFixture, RawCommandsReachTheDeviceAsGiven) {
    const sim::BenchDevice d = add_with_layout(sim::Model::M4190, Layout(0, 1024));
    const char letter = letter_of(d);
    const auto sector = RandomBytes(512, 31);
    // 0xD4 / 0xD3 on reserved sector 9, one sector.
    const std::uint8_t write_cb[16] = {0xD4, 0, 0, 0, 0, 9, 0, 0, 1};
    const std::uint8_t read_cb[16] = {0xD3, 0, 0, 0, 0, 9, 0, 0, 1};
    EXPECT_EQ(SendDiskCommandOut(sector.data(), 512, write_cb, letter), 1);
    std::vector<std::uint8_t> back(512);
    EXPECT_EQ(SendDiskCommandIn(back.data(), 512, read_cb, letter), 1);
    EXPECT_EQ(back, sector);
    EXPECT_EQ(StoredReservedSectors(bench(), d.id, 9, 1), sector);

    EXPECT_EQ(Commands(bench(), d.id, 0xD4).back().cdb,
              std::vector<std::uint8_t>(std::begin(write_cb), std::end(write_cb)));
    EXPECT_EQ(Commands(bench(), d.id, 0xD3).back().cdb,
              std::vector<std::uint8_t>(std::begin(read_cb), std::end(read_cb)));

    // A command the device does not know fails; so does a letter without a unit.
    const std::uint8_t unknown[16] = {0xF0, 0x77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(SendDiskCommandIn(back.data(), 512, unknown, letter), 0);
    EXPECT_EQ(SendDiskCommandIn(back.data(), 512, read_cb, 'Q'), 0);
}

}  // namespace
}  // namespace wqx::test
