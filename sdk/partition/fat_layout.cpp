#include "partition/fat_layout.h"

#include <algorithm>
#include <limits>

namespace wqx::partition {

namespace {

// The data area starts on a multiple of 8 sectors from the partition's start (and, with
// T = 32, from the run's start): R is chosen for it from F mod 4.
constexpr std::uint32_t kDataAlignSectors = 8;

// The FAT32 size is found by iteration: clusters give F, F gives the clusters left.
// It settles within 3 rounds, or for 2 run lengths in every 8,192 alternates forever
// between two sizes one sector apart; the bound ends the alternation and the larger
// size, the one that holds every cluster, is then taken by GrowFatToHoldClusters.
constexpr int kFat32SizingRounds = 8;

// FAT12/16 partition entry: the end head is the head count of the 16-head geometry.
constexpr std::uint8_t kFat1216EndHead = 16;
constexpr std::uint32_t kFat1216Heads = 16;
// FAT32 partition entry: a 249-cylinder geometry, the heads carry the size.
constexpr std::uint8_t kFat32EndCylinder = 249;

struct ClusterStep {
    std::uint32_t below_kib;  // partition size in KiB
    std::uint32_t sectors;
};
// FAT12/16 cluster sizes; the largest FAT16 partition (2 GiB less T) stays below the last bound.
constexpr std::array<ClusterStep, 7> kFat1216ClusterSteps{{
    {32768, 1},
    {65536, 2},
    {131072, 4},
    {262144, 8},
    {524288, 16},
    {1048576, 32},
    {2097152, 64},
}};

std::uint32_t Fat1216ClusterSize(std::uint32_t partition_length) {
    const std::uint32_t kib = partition_length / 2;
    for (const ClusterStep& step : kFat1216ClusterSteps) {
        if (kib < step.below_kib) return step.sectors;
    }
    return kFat1216ClusterSteps.back().sectors;
}

// R by F mod 4: FAT12/16 reserve 8 - 2 (F mod 4) sectors, FAT32 32 and 0, 6, 4 or 2 more.
constexpr ReservedSectorTable kFat1216Reserved{0, {8, 6, 4, 2}};
constexpr ReservedSectorTable kFat32Reserved{kFat32BaseReservedSectors, {0, 6, 4, 2}};

bool LayoutFatHoldsClusters(const FatLayout& l) { return FatHoldsClusters(l.type, l.fat_sectors, l.cluster_count); }

bool ClusterCountFitsType(const FatLayout& l) {
    switch (l.type) {
    case FatType::Fat12:
        return l.cluster_count <= kFat12MaxClusters;
    case FatType::Fat16:
        return l.cluster_count >= kFat16MinClusters && l.cluster_count <= kFat16MaxClusters;
    case FatType::Fat32:
        return l.cluster_count >= kFat32MinClusters;
    }
    return false;
}

// Places the data area after R, the FATs and the root directory; false when it would
// not hold a single cluster.
bool PlaceDataArea(FatLayout& l) {
    const std::uint64_t start =
        std::uint64_t{l.reserved_sectors} + std::uint64_t{kFatCopies} * l.fat_sectors + l.root_dir_sectors;
    if (start + l.sectors_per_cluster > l.partition_length) return false;
    l.data_start = static_cast<std::uint32_t>(start);
    l.cluster_count = (l.partition_length - l.data_start) / l.sectors_per_cluster;
    return true;
}

MbrEntryFields Fat1216MbrEntry(std::uint32_t run_length, std::uint32_t t, std::uint32_t partition_length) {
    const std::uint32_t cylinders = run_length / (t * kFat1216Heads);
    MbrEntryFields e;
    e.type = partition_length < kSmallPartitionSectors ? kPartitionFat16Small : kPartitionFat16;
    e.end_head = kFat1216EndHead;
    e.end_sector = static_cast<std::uint8_t>(((cylinders & 0x300) >> 2) + t);
    e.end_cylinder = static_cast<std::uint8_t>(cylinders & 0xFF);
    return e;
}

void SizeFat1216(FatLayout& l) {
    const std::uint32_t p = l.partition_length;
    std::uint32_t spc = Fat1216ClusterSize(p);
    if (p <= kFat12MaxPartitionSectors) {
        l.type = FatType::Fat12;
        std::uint32_t clusters = p / spc;
        while (clusters > kFat12ClusterBound) {
            spc *= 2;
            clusters = p / spc;
        }
        l.fat_sectors = FatSectorsFor(clusters, kFat12EntriesPerSector);
    } else {
        l.type = FatType::Fat16;
        l.fat_sectors = FatSectorsFor(p / spc, kFat16EntriesPerSector);
    }
    l.sectors_per_cluster = spc;
    l.reserved_sectors = kFat1216Reserved.For(l.fat_sectors);
    l.root_dir_sectors = kRootDirSectors;
}

// Runs of 4,194,184 to 4,194,304 sectors (the last 121 before the FAT32 dispatch) give
// 65,525 or 65,526 clusters of 64 sectors, more than FAT16 allows; 128 sectors per
// cluster would be FAT16 that many systems refuse, and FAT32 would have too few clusters.
// There the reserved area grows, in steps that keep the data area aligned, until
// 65,524 clusters remain (at most 136 reserved sectors). Every other FAT16 run keeps R.
void CapFat16Clusters(FatLayout& l) {
    if (l.type != FatType::Fat16 || l.cluster_count <= kFat16MaxClusters) return;
    const std::uint32_t most_data = (kFat16MaxClusters + 1) * l.sectors_per_cluster - 1;
    const std::uint32_t surplus = l.partition_length - l.data_start - most_data;
    l.reserved_sectors += common::RoundUp(surplus, kDataAlignSectors);
    PlaceDataArea(l);
}

std::uint32_t Fat32FatSectors(std::uint32_t partition_length, std::uint32_t spc) {
    std::uint32_t clusters = partition_length / spc;
    std::uint32_t fat = FatSectorsFor(clusters, kFat32EntriesPerSector);
    for (int round = 0; round < kFat32SizingRounds; ++round) {
        const std::uint32_t left = (partition_length - kFatCopies * fat) / spc;
        if (left == clusters) break;
        clusters = left;
        fat = FatSectorsFor(clusters, kFat32EntriesPerSector);
    }
    return fat;
}

bool SizeFat32(FatLayout& l, std::uint32_t spc) {
    l.type = FatType::Fat32;
    l.sectors_per_cluster = spc;
    l.root_dir_sectors = 0;
    l.fat_sectors = Fat32FatSectors(l.partition_length, spc);
    l.reserved_sectors = kFat32Reserved.For(l.fat_sectors);
    return PlaceDataArea(l);
}

// The iteration sizes the FAT for the clusters of P less the FATs, not less R as well:
// for about 90 run lengths in every 8,192 (4,195,328 to 4,195,423 is the first range)
// the data area then has one or two clusters more than the FAT has entries for. There
// the FAT grows by a sector (and R follows F mod 4).
bool GrowFatToHoldClusters(FatLayout& l) {
    while (!LayoutFatHoldsClusters(l)) {
        ++l.fat_sectors;
        l.reserved_sectors = kFat32Reserved.For(l.fat_sectors);
        if (!PlaceDataArea(l)) return false;
    }
    return true;
}

// FAT32 at 64 sectors per cluster; runs of 4,194,305 to 4,194,687 sectors have fewer
// than 65,525 such clusters, which makes them FAT16 to every reader. They get 32 sectors
// per cluster (about 131,000 clusters).
bool SizeFat32Volume(FatLayout& l) {
    if (!SizeFat32(l, kFat32SectorsPerCluster) || !GrowFatToHoldClusters(l)) return false;
    if (l.cluster_count >= kFat32MinClusters) return true;
    return SizeFat32(l, kFat32SmallSectorsPerCluster) && GrowFatToHoldClusters(l);
}

bool SizeVolume(FatLayout& l) {
    if (UsesFat32Writer(l.run_length)) return SizeFat32Volume(l);
    SizeFat1216(l);
    if (!PlaceDataArea(l)) return false;
    CapFat16Clusters(l);
    return true;
}

}  // namespace

MbrEntryFields Fat32MbrEntry(std::uint32_t run_length, std::uint32_t t) {
    MbrEntryFields e;
    e.type = kPartitionFat32Lba;
    e.end_head = static_cast<std::uint8_t>((run_length / (t * kFat32EndCylinder) + 1) & 0xFF);
    e.end_sector = static_cast<std::uint8_t>(t);
    e.end_cylinder = kFat32EndCylinder;
    return e;
}

bool ApplyVolumeLabel(FatLayout& l, std::string_view label) {
    const std::string_view text = label.substr(0, label.find('\0'));
    if (text.empty()) return true;
    const std::optional<VolumeLabel> stored = MakeVolumeLabel(text);
    if (!stored) return false;
    l.label = *stored;
    l.has_label = true;
    return true;
}

std::optional<FatLayout> ComputeFatLayout(std::uint32_t run_start, std::uint32_t run_length,
                                          std::uint32_t sectors_per_track, std::string_view label) {
    if (sectors_per_track == 0 || sectors_per_track > kMaxSectorsPerTrack) return std::nullopt;
    if (run_length <= sectors_per_track) return std::nullopt;
    if (run_length - 1 > std::numeric_limits<std::uint32_t>::max() - run_start) return std::nullopt;

    FatLayout l;
    l.run_start = run_start;
    l.run_length = run_length;
    l.sectors_per_track = sectors_per_track;
    l.partition_length = run_length - sectors_per_track;
    if (!SizeVolume(l) || !ClusterCountFitsType(l) || !LayoutFatHoldsClusters(l)) return std::nullopt;
    l.mbr = l.type == FatType::Fat32 ? Fat32MbrEntry(run_length, sectors_per_track)
                                     : Fat1216MbrEntry(run_length, sectors_per_track, l.partition_length);
    if (!ApplyVolumeLabel(l, label)) return std::nullopt;
    return l;
}

}  // namespace wqx::partition
