// The file-system name of a unit's volume as the system's own prober (libblkid) sees
// it, in the names the library uses: "FAT" (FAT12 and FAT16), "FAT32", "NTFS", "CDFS".
#pragma once

#include <optional>
#include <string>

namespace wqx::host::linux_host {

// The volume of the first partition when the unit has a partition table, else of the
// whole unit (a CD-ROM unit is probed whole). nullopt when nothing known is found.
std::optional<std::string> probed_file_system(const std::string& node, bool cdrom);

}  // namespace wqx::host::linux_host
