// The x86 code carried in the MBR and in the FAT boot sectors. None of it is needed
// for the disk to work as a data disk; it only tells a PC that boots from the disk why
// nothing starts. Real-mode code, sector reads through the BIOS disk extensions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace wqx::partition {

// MBR loader, bytes 0 onwards of the MBR. It copies itself from 0x7C00 to 0x0600, finds
// the active partition entry, reads that partition's first sector to 0x7C00 and jumps
// to it with the BIOS drive in DL. It prints one of three texts and halts when there is
// no active entry, when the read fails, or when the sector lacks the 0x55 0xAA mark.
// The texts are not part of the code: the MBR builder puts them after it and stores
// their addresses (as loaded at 0x0600) in the three 16-bit words at this offset.
std::span<const std::uint8_t> MbrLoaderCode();
inline constexpr std::size_t kMbrTextTableOffset = 0x90;
inline constexpr std::uint16_t kMbrLoadAddress = 0x0600;

// FAT12/16 boot sector code, from offset 62. It reads the first root directory sector,
// and when its first entry is "IO      SYS" or "MSDOS   SYS" loads four sectors of that
// file to 0070:0000 and jumps there; otherwise it prints "Invalid system disk" (or
// "Disk I/O error" when a read failed) and "Replace the disk, and then press any key",
// waits for a key and asks the BIOS to boot again.
std::span<const std::uint8_t> Fat1216BootCode();
inline constexpr std::size_t kFat1216BootCodeOffset = 62;

// FAT32 boot code, first part: partition sector 0 from offset 90. It reads partition
// sector 2 to 0x7E00 and continues there, or prints "Disk I/O error" when the read fails
// or the sector lacks its 0x55 0xAA mark. It holds the texts and the print, read and
// restart routines that the second part uses.
std::span<const std::uint8_t> Fat32BootCode();
inline constexpr std::size_t kFat32BootCodeOffset = 90;

// FAT32 boot code, second part: partition sector 2 from offset 0. It reads the first
// sector of the root directory cluster and, when its first entry is "WINBOOT SYS",
// "IO      SYS" or "MSDOS   SYS", loads four sectors of that file to 0070:0000 and
// jumps there; otherwise it reports "Invalid system disk" through the first part.
std::span<const std::uint8_t> Fat32BootCode2();

}  // namespace wqx::partition
