// The sizing facts both FAT formatters share: how many entries a FAT of F sectors holds,
// whether it holds every cluster of its data area, and the reserved sectors R that a
// formatter gives for F. Each formatter keeps its own numbers (its R table, its cluster
// sizes) and hands them to these functions.
#pragma once

#include <array>
#include <cstdint>

#include "common/ceil_div.h"

namespace wqx::partition {

inline constexpr std::uint32_t kSectorSize = 512;

enum class FatType : std::uint8_t { Fat12 = 12, Fat16 = 16, Fat32 = 32 };

// Cluster numbers 0 and 1 are reserved: a FAT holds two entries more than there are clusters.
inline constexpr std::uint32_t kReservedFatEntries = 2;

// FAT entries per 512-byte sector: 1.5, 2 and 4 bytes per entry.
inline constexpr std::uint32_t kFat12EntriesPerSector = 341;
inline constexpr std::uint32_t kFat16EntriesPerSector = 256;
inline constexpr std::uint32_t kFat32EntriesPerSector = 128;

// R from F: a base and, by F mod 4, the sectors that place the data area (behind R and
// two FATs) on a multiple of 8 sectors.
struct ReservedSectorTable {
    std::uint32_t base = 0;
    std::array<std::uint32_t, 4> by_fat_remainder{};

    constexpr std::uint32_t For(std::uint32_t fat_sectors) const { return base + by_fat_remainder[fat_sectors % 4]; }
};

// The sectors of one FAT copy that give `entries` entries at `entries_per_sector`.
constexpr std::uint32_t FatSectorsFor(std::uint32_t entries, std::uint32_t entries_per_sector) {
    return common::CeilDiv(entries, entries_per_sector);
}

// The entries a FAT of `fat_sectors` sectors holds.
std::uint64_t FatEntries(FatType type, std::uint32_t fat_sectors);

// True when the FAT has an entry for each of `clusters` besides entries 0 and 1.
bool FatHoldsClusters(FatType type, std::uint32_t fat_sectors, std::uint32_t clusters);

}  // namespace wqx::partition
