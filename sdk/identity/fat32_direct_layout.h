// The layout the direct FAT32 formatter gives a run: pure arithmetic, no I/O.
//
// A run is S (its first sector) and N (its length). Sector S holds the MBR, S + 1 to
// S + 31 are zero, and the partition of N - 33 sectors starts at S + 32 (the last
// sector of the run stays unused). The cluster size is chosen from the partition's
// length, 64 sectors and halved while the clusters would be too few for FAT32.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "partition/fat_layout.h"

namespace wqx::identity {

inline constexpr std::uint32_t kDirectPartitionOffset = 32;  // also the hidden sectors
inline constexpr std::uint32_t kDirectUnusedSectors = 33;    // N - 33 is the partition's length
inline constexpr std::uint32_t kDirectLargestCluster = 64;
// FAT32 cluster numbers end below 0x0FFFFFF7 (bad cluster, end marks).
inline constexpr std::uint32_t kFat32MaxClusters = 0x0FFFFFF5;

struct Fat32Sizing {
    std::uint32_t sectors_per_cluster = 0;  // C
    std::uint32_t fat_sectors = 0;          // F, one copy
    std::uint32_t reserved_sectors = 0;     // R: 32 plus what makes R + 2F a multiple of 8
};

// The sizing as the formatter has always computed it: the first C from 64 down whose
// (P - F) / C reaches 65,525 clusters, F then refined from (P - 2F) / C. Nothing when
// even one sector per cluster stays below 65,525. It leaves R out of the cluster count
// and FAT entries 0 and 1 out of the FAT, so near the limits it can be invalid.
std::optional<Fat32Sizing> ClassicFat32Sizing(std::uint32_t partition_sectors);

// The clusters of the data area behind R and both FATs.
std::uint32_t Fat32DataClusters(std::uint32_t partition_sectors, const Fat32Sizing& s);

// True when the cluster count is one FAT32 allows and each FAT holds an entry for
// every cluster besides entries 0 and 1.
bool IsValidFat32Sizing(std::uint32_t partition_sectors, const Fat32Sizing& s);

// The classic sizing where it is valid; otherwise, from its cluster size down, the
// smallest FAT that holds the clusters it leaves, halving C while they are too few.
// Nothing when the partition cannot hold a FAT32 volume.
std::optional<Fat32Sizing> ChooseFat32Sizing(std::uint32_t partition_sectors);

// The whole layout of the run, or nothing: a run of fewer than 33 sectors, one that passes
// the 32-bit sector space, or a partition too short for FAT32. `label` as the other
// formatters store it.
std::optional<partition::FatLayout> ComputeDirectFat32Layout(std::uint32_t run_start, std::uint32_t run_length,
                                                             std::string_view label);

// Whether the MBR of the run can be written before the sizing is known: at least 33
// sectors, all of them inside the 32-bit sector space.
bool DirectRunFits(std::uint32_t run_start, std::uint32_t run_length);

}  // namespace wqx::identity
