// Where the MBR and the FAT volume of one run of sectors go: pure arithmetic, no I/O.
//
// A run is S (its first sector on the unit), N (its length) and T (sectors per track).
// Sector S holds the MBR, S + 1 to S + T - 1 are zero, and the one partition fills
// S + T to S + N - 1. Runs up to 2 GiB get FAT12 or FAT16, longer runs FAT32.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "partition/fat_sizing.h"
#include "partition/volume_label.h"

namespace wqx::partition {

// The FAT type a volume has is decided by its cluster count alone, whatever its boot
// sector calls it: below 4,085 clusters every reader takes it as FAT12, from 65,525 on
// as FAT32. A volume whose count falls outside the range of the type it declares is
// misread, so every layout below is kept inside these limits.
inline constexpr std::uint32_t kFat12MaxClusters = 4084;
inline constexpr std::uint32_t kFat16MinClusters = 4085;
inline constexpr std::uint32_t kFat16MaxClusters = 65524;
inline constexpr std::uint32_t kFat32MinClusters = 65525;

// Runs longer than 2 GiB go to the FAT32 writer; 2 GiB itself still gets FAT16.
inline constexpr std::uint32_t kFat32DispatchSectors = 0x400000;
// The largest partition that gets FAT12 (at 8 sectors per cluster, 4,085 clusters).
inline constexpr std::uint32_t kFat12MaxPartitionSectors = 32680;
// The FAT12 cluster size doubles while the partition has more clusters than this.
inline constexpr std::uint32_t kFat12ClusterBound = 4085;
// Partitions below 32 MiB: partition type 0x04 and the 16-bit total-sectors field.
inline constexpr std::uint32_t kSmallPartitionSectors = 65536;

inline constexpr std::uint32_t kFatCopies = 2;
inline constexpr std::uint32_t kRootEntries = 512;    // FAT12/16 fixed root directory
inline constexpr std::uint32_t kRootDirSectors = 32;  // 512 entries of 32 bytes
inline constexpr std::uint32_t kFat32SectorsPerCluster = 64;
// FAT32 volumes just above 2 GiB have fewer than 65,525 clusters of 64 sectors; they
// get 32 sectors per cluster instead.
inline constexpr std::uint32_t kFat32SmallSectorsPerCluster = 32;
inline constexpr std::uint32_t kFat32BaseReservedSectors = 32;
inline constexpr std::uint32_t kFat32RootCluster = 2;
inline constexpr std::uint32_t kFat32FsInfoSector = 1;
inline constexpr std::uint32_t kFat32BackupBootSector = 6;
// Sector 0 to 32 of a FAT32 partition are written by the formatter whatever R is.
inline constexpr std::uint32_t kFat32WrittenBootSectors = 33;

// Every caller formats with 32 sectors per track. A run of T sectors or fewer has no
// partition at all (P = N - T would wrap) and is refused.
inline constexpr std::uint32_t kSectorsPerTrack = 32;
// The CHS sector field of a partition entry has 6 bits (1 to 63), and T is written into it.
inline constexpr std::uint32_t kMaxSectorsPerTrack = 63;

inline constexpr std::uint8_t kPartitionFat16Small = 0x04;  // FAT16 below 32 MiB
inline constexpr std::uint8_t kPartitionFat16 = 0x06;
inline constexpr std::uint8_t kPartitionFat32Lba = 0x0C;

// The variable bytes of the MBR's partition entry (offsets 450 to 453).
struct MbrEntryFields {
    std::uint8_t type = 0;
    std::uint8_t end_head = 0;
    std::uint8_t end_sector = 0;    // bits 0-5 sector, bits 6-7 cylinder bits 8-9
    std::uint8_t end_cylinder = 0;  // cylinder bits 0-7
};

struct FatLayout {
    std::uint32_t run_start = 0;          // S: the MBR
    std::uint32_t run_length = 0;         // N
    std::uint32_t sectors_per_track = 0;  // T: also the partition's offset and its hidden sectors
    FatType type = FatType::Fat12;
    std::uint32_t partition_length = 0;  // P = N - T
    std::uint32_t sectors_per_cluster = 0;
    std::uint32_t fat_sectors = 0;       // F, one copy
    std::uint32_t reserved_sectors = 0;  // R, boot sector included
    std::uint32_t root_dir_sectors = 0;  // 32 on FAT12/16; FAT32 keeps its root in cluster 2
    std::uint32_t data_start = 0;        // first sector of cluster 2, from the partition's start
    std::uint32_t cluster_count = 0;     // clusters of the data area
    MbrEntryFields mbr;
    // The stored label, in the boot sector and, with has_label, as the root's label entry.
    VolumeLabel label = kNoNameLabel;
    bool has_label = false;

    std::uint32_t PartitionStart() const { return run_start + sectors_per_track; }
    std::uint32_t FatStart(std::uint32_t copy) const {
        return PartitionStart() + reserved_sectors + copy * fat_sectors;
    }
    // The fixed root directory (FAT12/16) or cluster 2 (FAT32).
    std::uint32_t RootStart() const { return PartitionStart() + reserved_sectors + kFatCopies * fat_sectors; }
    std::uint32_t RootSectors() const { return type == FatType::Fat32 ? sectors_per_cluster : root_dir_sectors; }
};

// The layout of a run, or nothing when the run cannot hold a valid volume: T outside
// 1 to 63, N <= T, a run that passes the end of the 32-bit address space, or a partition
// too short for its boot sector, FATs, root directory and one cluster (with T = 32:
// N below 73), or a label that cannot be stored (see MakeVolumeLabel). `label` is the
// volume label, up to its first zero byte ("" for none).
std::optional<FatLayout> ComputeFatLayout(std::uint32_t run_start, std::uint32_t run_length,
                                          std::uint32_t sectors_per_track, std::string_view label);

// The FAT32 partition entry of a run of `run_length` sectors with `t` sectors per track:
// type 0x0C, end head (N / (T * 249) + 1) mod 256, end sector T, end cylinder 249.
MbrEntryFields Fat32MbrEntry(std::uint32_t run_length, std::uint32_t t);

// Gives the layout the stored form of `label` (up to its first zero byte; "" for none):
// false, and the layout left without a label, for a label that cannot be stored.
bool ApplyVolumeLabel(FatLayout& layout, std::string_view label);

// True when the run goes to the FAT32 writer.
constexpr bool UsesFat32Writer(std::uint32_t run_length) { return run_length > kFat32DispatchSectors; }

}  // namespace wqx::partition
