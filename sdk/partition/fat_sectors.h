// The exact bytes of the sectors the formatter writes, built from a layout.
#pragma once

#include <array>
#include <cstdint>

#include "partition/fat_layout.h"

namespace wqx::partition {

using Sector = std::array<std::uint8_t, kSectorSize>;

// Sector S: loader code with its texts, disk signature, the one active partition entry.
Sector BuildMbr(const FatLayout& layout);

// Partition sector 0 of a FAT12/16 volume.
Sector BuildFat1216BootSector(const FatLayout& layout);

// Partition sectors 0, 1 (FSInfo) and 2 of a FAT32 volume; sectors 6 to 8 repeat them.
Sector BuildFat32BootSector(const FatLayout& layout);
Sector BuildFat32FsInfo();
Sector BuildFat32BootSector2();

// The first sector of each FAT copy: entry 0 carries the media byte, entry 1 the end
// mark, and on FAT32 entry 2 ends the root directory's one-cluster chain.
Sector BuildFirstFatSector(FatType type);

// The first sector of the root directory: the volume label entry in slot 0 when the
// layout has a label, zeros otherwise.
Sector BuildFirstRootSector(const FatLayout& layout);

}  // namespace wqx::partition
