// Writing the direct formatter's MBR and FAT32 volume over a run of sectors.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "partition/fat_sectors.h"
#include "partition/sector_io.h"

namespace wqx::identity {

using VolumeSerial = std::array<std::uint8_t, 4>;

// How often the root directory cluster is written and read back before the format is
// given up: the sixth failed write or read ends it.
inline constexpr int kRootAttempts = 6;

// The MBR and the boot sector as this formatter writes them: those of the other FAT32
// writer with this formatter's disk signature, OEM name, geometry, drive number and
// serial.
partition::Sector BuildDirectMbr(const partition::FatLayout& layout);
partition::Sector BuildDirectBootSector(const partition::FatLayout& layout, const VolumeSerial& serial);

// The MBR with 31 zero sectors from S; the reserved region (boot sector, FSInfo, second
// boot code sector and their copies at 6 to 8) from S + 32; both FATs; the root
// directory cluster with the label, written and read back until it compares equal. 1
// when the volume was written; 0 for a run whose MBR cannot be written (nothing is
// written), a failed write, a run too short for FAT32 (after its MBR), a read-back that
// differs, or the kRootAttempts-th failure of the root cluster's write or read.
int WriteDirectFat32(partition::SectorIo& io, std::uint32_t run_start, std::uint32_t run_length, std::string_view label,
                     const VolumeSerial& serial);

}  // namespace wqx::identity
