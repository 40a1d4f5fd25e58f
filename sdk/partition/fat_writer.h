// Writing a run's MBR and FAT volume from its layout.
#pragma once

#include <cstdint>
#include <string_view>

#include "partition/fat_layout.h"
#include "partition/sector_io.h"

namespace wqx::partition {

// Writes the layout with the writer of its type: 1 when the layout was written, 0 when
// an essential write failed (a partly written layout then stays on the unit).
//
// FAT12/16: the MBR track (T sectors) in one write, read back and written once more when
// sector S differs; the boot sector; each FAT copy; the root directory. Only the FAT
// writes are essential.
// FAT32: the MBR, then the other T - 1 track sectors one at a time; boot sector, FSInfo,
// second boot code sector, partition sectors 3 to 32 with the backup boot record at 6 to
// 8; each FAT copy; the root directory cluster. Every write but the second boot code
// sector's is essential.
//
// Each FAT copy is one transfer as the unit sees it: it is handed over in pieces of
// kFatChunkSectors, every piece attempted, so that no FAT needs to be held whole.
int WriteFatVolume(SectorIo& io, const FatLayout& layout);

// ComputeFatLayout then WriteFatVolume; 0 with nothing written for a run that cannot
// hold a valid volume.
int FormatRun(SectorIo& io, std::uint32_t run_start, std::uint32_t run_length, std::uint32_t sectors_per_track,
              std::string_view label);

// A multiple of the 128-sector device piece, so the unit receives the same commands
// as for one transfer of the whole FAT.
inline constexpr std::uint32_t kFatChunkSectors = 2048;

}  // namespace wqx::partition
