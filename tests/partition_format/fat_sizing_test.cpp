// The sizing facts the FAT formatters share.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "common/ceil_div.h"
#include "partition/fat_sizing.h"

namespace wqx::partition {
namespace {

constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// Near the top of the type, a + b - 1 wraps; the count must not.
TEST(CeilDiv, CountsThePiecesUpToTheLargestValue) {
    const struct {
        std::uint64_t a, b, pieces, rounded;
    } cases[] = {
        {0, 8, 0, 0},
        {1, 8, 1, 8},
        {8, 8, 1, 8},
        {9, 8, 2, 16},
        {kMax64, 1, kMax64, kMax64},
        {kMax64 - 7, 8, kMax64 / 8, kMax64 - 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::CeilDiv(c.a, c.b), c.pieces) << c.a << " / " << c.b;
        EXPECT_EQ(common::RoundUp(c.a, c.b), c.rounded) << c.a << " / " << c.b;
    }
    EXPECT_EQ(common::CeilDiv(kMax32, 512u), kMax32 / 512 + 1);
    EXPECT_EQ(common::CeilDiv(kMax32 - 511, 512u), kMax32 / 512);
}

// Each type packs its entries differently; at every type the last cluster a FAT of F
// sectors can hold leaves room for entries 0 and 1, and one more cluster does not fit.
TEST(FatHoldsClusters, LeavesRoomForTheTwoReservedEntriesOnEveryType) {
    const struct {
        FatType type;
        std::uint32_t fat_sectors;
        std::uint64_t entries;
    } cases[] = {
        {FatType::Fat12, 3, 1024},    {FatType::Fat12, 12, 4096}, {FatType::Fat16, 1, 256},
        {FatType::Fat16, 256, 65536}, {FatType::Fat32, 1, 128},   {FatType::Fat32, 1024, 131072},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FatEntries(c.type, c.fat_sectors), c.entries) << static_cast<int>(c.type);
        const auto most = static_cast<std::uint32_t>(c.entries - kReservedFatEntries);
        EXPECT_TRUE(FatHoldsClusters(c.type, c.fat_sectors, most)) << static_cast<int>(c.type);
        EXPECT_FALSE(FatHoldsClusters(c.type, c.fat_sectors, most + 1)) << static_cast<int>(c.type);
    }
    // A count near the top of the 32-bit range is compared without wrapping.
    EXPECT_FALSE(FatHoldsClusters(FatType::Fat32, 1, kMax32));
}

TEST(FatSectorsFor, GivesTheFewestSectorsThatHoldTheEntries) {
    EXPECT_EQ(FatSectorsFor(0, kFat32EntriesPerSector), 0u);
    EXPECT_EQ(FatSectorsFor(128, kFat32EntriesPerSector), 1u);
    EXPECT_EQ(FatSectorsFor(129, kFat32EntriesPerSector), 2u);
    EXPECT_EQ(FatSectorsFor(kMax32, kFat32EntriesPerSector), kMax32 / 128 + 1);
}

}  // namespace
}  // namespace wqx::partition
