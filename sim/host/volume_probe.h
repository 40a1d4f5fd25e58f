// Recognition of a volume's file system from a unit's own bytes, as the host does when
// it mounts a volume.
#pragma once

#include <optional>
#include <string>

#include "sim/host/raw_image.h"

namespace wqx::sim {

// A disk unit: a boot sector at sector 0, or an MBR whose first partition starts with
// one. "FAT" (FAT12 and FAT16), "FAT32" or "NTFS"; nullopt otherwise.
std::optional<std::string> disk_file_system(const ByteSource& unit);

// A CD-ROM unit: "CDFS" when an ISO 9660 volume descriptor is at its place.
std::optional<std::string> cdrom_file_system(const ByteSource& unit);

}  // namespace wqx::sim
