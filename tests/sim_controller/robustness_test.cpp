// Bad input never crashes the controller and never reports a transfer it did not
// make: thousands of random blocks, data phases and LUNs (run under the sanitizers).
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "fixture.h"

namespace wqx::sim::testing {
namespace {

class Random : public ::testing::TestWithParam<Model> {};

// Builds blocks that are mostly plausible, so that many get past the opcode check. Seven times in
// eight the opcode and the sub-code come from the tables, where 0xF0 and 0xF1 appear twice to be
// drawn more often.
Cdb random_block(std::mt19937& rng) {
    static constexpr std::uint8_t kOps[] = {0x00, 0x12, 0x25, 0x28, 0x2A, 0xF0, 0xF1, 0xF0, 0xF1, 0xD3, 0xD4, 0xDB};
    static constexpr std::uint8_t kSubs[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x10, 0x11, 0x20,
                                             0x26, 0x2A, 0x2B, 0x2C, 0x30, 0x40, 0x41, 0xF0};
    auto pick = [&](auto& table) { return table[rng() % std::size(table)]; };
    Cdb c{};
    c[0] = rng() % 8 == 0 ? static_cast<std::uint8_t>(rng()) : pick(kOps);
    c[1] = rng() % 8 == 0 ? static_cast<std::uint8_t>(rng()) : pick(kSubs);
    for (std::size_t i = 2; i < c.size(); ++i) {
        // Four draws in six leave the byte zero; one gives a random value and one gives 0xFF to
        // push lengths and addresses to their limits.
        switch (rng() % 6) {
        case 0:
            c[i] = static_cast<std::uint8_t>(rng());
            break;
        case 1:
            c[i] = 0xFF;
            break;
        default:
            break;
        }
    }
    // Byte 11 is the sector count of the vendor commands, so half the blocks get a small one from
    // 0 to 5.
    if (rng() % 2 == 0) c[11] = static_cast<std::uint8_t>(rng() % 6);
    return c;
}

TEST_P(Random, NeverCrashesOrOverstatesATransfer) {
    // A fixed seed per model makes a failing run repeat exactly.
    std::mt19937 rng(0xC0FFEEu + static_cast<unsigned>(GetParam()));
    // One device lives through all 4000 commands, so later ones meet whatever state the earlier
    // ones left.
    Dev d(GetParam());
    static constexpr std::size_t kSizes[] = {0, 1, 8, 36, 511, 512, 1024, 1536, 2048, 4096, 65536, 70000};
    Bytes buffer(70000);
    for (std::uint8_t& b : buffer) b = static_cast<std::uint8_t>(rng());
    for (int i = 0; i < 4000; ++i) {
        const Cdb c = random_block(rng);
        // A quarter of the commands are cut to between 0 and 16 bytes, to cover blocks shorter
        // than their opcode needs.
        const std::size_t length = rng() % 4 == 0 ? rng() % 17 : 16;
        const auto dir = static_cast<Direction>(rng() % 3);
        const std::size_t size = kSizes[rng() % std::size(kSizes)];
        // Fresh bytes where the configuration blocks and login records sit.
        for (std::size_t b = 0; b < std::min<std::size_t>(size, 2048); ++b)
            buffer[b] = static_cast<std::uint8_t>(rng());
        const auto lun = static_cast<std::uint8_t>(rng() % 4);
        const Outcome o = d.fw.execute(
            Command{std::span<const std::uint8_t>(c.data(), length), lun, dir, std::span(buffer).first(size)});
        // A failure must report no bytes and a sense code; a success may not claim more than the
        // buffer holds.
        if (!o.good) {
            ASSERT_EQ(o.transferred, 0u);
            ASSERT_NE(o.sense, sense::kNone);
        } else {
            ASSERT_LE(o.transferred, size);
            if (dir == Direction::None) {
                ASSERT_EQ(o.transferred, 0u);
            }
        }
        // Checked after each command, because a random CID write and reload can change the layout
        // at any point.
        ASSERT_FALSE(d.ram.units.empty());
        for (const Unit& u : d.ram.units) {
            ASSERT_LE(u.main.start + u.main.length, kN);
            if (u.security) {
                ASSERT_LE(u.security->start + u.security->length, kN);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, Random, ::testing::ValuesIn(kAllModels), ModelName{});

}  // namespace
}  // namespace wqx::sim::testing
