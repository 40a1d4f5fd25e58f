#include "identity/fat32_direct_layout.h"

#include <algorithm>
#include <limits>

namespace wqx::identity {

namespace {

using partition::kFat32EntriesPerSector;
using partition::kFat32MinClusters;
using partition::kFatCopies;
using partition::kReservedFatEntries;

// The refinement of F converges in a few rounds; a run whose F alternates between two
// values is left to the validity check.
constexpr int kFatRefinementRounds = 32;

// 32 reserved sectors plus 0, 6, 4 or 2, so that the data area starts on a multiple of 8.
constexpr partition::ReservedSectorTable kDirectReserved{partition::kFat32BaseReservedSectors, {0, 6, 4, 2}};

std::uint32_t FatFor(std::uint32_t entries) { return partition::FatSectorsFor(entries, kFat32EntriesPerSector); }

Fat32Sizing SizingWith(std::uint32_t c, std::uint32_t f) { return Fat32Sizing{c, f, kDirectReserved.For(f)}; }

bool SizingHoldsClusters(std::uint32_t p, const Fat32Sizing& s) {
    return partition::FatHoldsClusters(partition::FatType::Fat32, s.fat_sectors, Fat32DataClusters(p, s));
}

// The classic cluster size loop: F is recomputed for the C it starts a round with.
std::uint32_t ClassicClusterSize(std::uint32_t p, std::uint32_t& f) {
    std::uint32_t c = kDirectLargestCluster;
    f = FatFor(p / c);
    // The c > 0 test comes first because halving a size of 1 gives 0, which must not be divided by
    // and tells the caller that no size fits. After a halving, the test still uses the F of the
    // larger size, so the caller refines F afterwards.
    while (c > 0 && (p - f) / c < kFat32MinClusters) {
        f = FatFor(p / c);
        if ((p - f) / c < kFat32MinClusters) c /= 2;
    }
    return c;
}

// The smallest F from the upper bound down that still holds the clusters it leaves.
Fat32Sizing SmallestFat(std::uint32_t p, std::uint32_t c) {
    std::uint32_t f = FatFor(p / c + kReservedFatEntries);
    for (;;) {
        const std::uint32_t smaller = FatFor(Fat32DataClusters(p, SizingWith(c, f)) + kReservedFatEntries);
        if (smaller >= f || !SizingHoldsClusters(p, SizingWith(c, smaller))) break;
        f = smaller;
    }
    return SizingWith(c, f);
}

}  // namespace

std::optional<Fat32Sizing> ClassicFat32Sizing(std::uint32_t p) {
    std::uint32_t f = 0;
    const std::uint32_t c = ClassicClusterSize(p, f);
    if (c == 0) return std::nullopt;
    std::uint32_t k = p / c;
    for (int round = 0; round < kFatRefinementRounds; ++round) {
        // The min() makes the difference 0 instead of wrapping when the FATs alone would exceed
        // the partition.
        const std::uint32_t next = (p - std::min(p, kFatCopies * f)) / c;
        if (next == k) break;
        k = next;
        f = FatFor(k);
    }
    return SizingWith(c, f);
}

std::uint32_t Fat32DataClusters(std::uint32_t p, const Fat32Sizing& s) {
    const std::uint64_t system = std::uint64_t{s.reserved_sectors} + std::uint64_t{kFatCopies} * s.fat_sectors;
    // Both tests precede the arithmetic below: they rule out a division by zero and a wrapped
    // difference, and a partition without room for data has 0 clusters.
    if (s.sectors_per_cluster == 0 || system >= p) return 0;
    return static_cast<std::uint32_t>((p - system) / s.sectors_per_cluster);
}

bool IsValidFat32Sizing(std::uint32_t p, const Fat32Sizing& s) {
    const std::uint32_t clusters = Fat32DataClusters(p, s);
    return clusters >= kFat32MinClusters && clusters <= kFat32MaxClusters && SizingHoldsClusters(p, s);
}

std::optional<Fat32Sizing> ChooseFat32Sizing(std::uint32_t p) {
    const std::optional<Fat32Sizing> classic = ClassicFat32Sizing(p);
    if (!classic || IsValidFat32Sizing(p, *classic)) return classic;
    // The search starts at the classic cluster size and halves it, so the first valid answer has
    // the largest cluster size among those tried.
    for (std::uint32_t c = classic->sectors_per_cluster; c > 0; c /= 2) {
        const Fat32Sizing s = SmallestFat(p, c);
        if (IsValidFat32Sizing(p, s)) return s;
    }
    return std::nullopt;
}

bool DirectRunFits(std::uint32_t run_start, std::uint32_t run_length) {
    // The first test keeps the caller's subtraction of the unused sectors from wrapping. The
    // second asks whether the last sector's address fits in 32 bits, without forming a sum that
    // could wrap: from 0xFFFFFF00 a run of 256 sectors passes it and one of 257 does not.
    return run_length >= kDirectUnusedSectors &&
           run_length - 1 <= std::numeric_limits<std::uint32_t>::max() - run_start;
}

std::optional<partition::FatLayout> ComputeDirectFat32Layout(std::uint32_t run_start, std::uint32_t run_length,
                                                             std::string_view label) {
    if (!DirectRunFits(run_start, run_length)) return std::nullopt;
    const std::uint32_t p = run_length - kDirectUnusedSectors;
    const std::optional<Fat32Sizing> sizing = ChooseFat32Sizing(p);
    if (!sizing) return std::nullopt;

    partition::FatLayout l;
    l.run_start = run_start;
    l.run_length = run_length;
    l.sectors_per_track = kDirectPartitionOffset;
    l.type = partition::FatType::Fat32;
    l.partition_length = p;
    l.sectors_per_cluster = sizing->sectors_per_cluster;
    l.fat_sectors = sizing->fat_sectors;
    l.reserved_sectors = sizing->reserved_sectors;
    // Counted from the start of the partition, as neither run_start nor the partition offset is
    // added.
    l.data_start = sizing->reserved_sectors + kFatCopies * sizing->fat_sectors;
    l.cluster_count = Fat32DataClusters(p, *sizing);
    l.mbr = partition::Fat32MbrEntry(run_length, kDirectPartitionOffset);
    // A label that cannot be applied rejects the whole layout, so the caller gets no layout with
    // the label left out.
    if (!partition::ApplyVolumeLabel(l, label)) return std::nullopt;
    return l;
}

}  // namespace wqx::identity
