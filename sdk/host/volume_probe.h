// Recognition of a volume's file system from a unit's own bytes, as the host does when
// it mounts a volume.
#pragma once

#include <optional>
#include <string>

#include <cstdint>
#include <functional>
#include <span>

namespace wqx::host {

// Reads `out.size()` bytes at byte `offset` of the unit; false on failure.
using ByteSource = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// A disk unit: a boot sector at sector 0, or an MBR whose first partition starts with
// one. "FAT" (FAT12 and FAT16), "FAT32" or "NTFS"; nullopt otherwise.
std::optional<std::string> disk_file_system(const ByteSource& unit);

// A CD-ROM unit: "CDFS" when an ISO 9660 volume descriptor is at its place.
std::optional<std::string> cdrom_file_system(const ByteSource& unit);

}  // namespace wqx::host
