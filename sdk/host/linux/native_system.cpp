#include "host/linux/native_system.h"

#include <cctype>

#include "host/linux/blkid_probe.h"

namespace wqx::host::linux_host {

namespace {
constexpr char kSystemDrive = 'C';
}  // namespace

DriveType NativeSystem::drive_type(char letter) {
    if (std::toupper(static_cast<unsigned char>(letter)) == kSystemDrive) return DriveType::Fixed;
    const auto unit = units_.unit(letter);
    if (!unit) return DriveType::NoRootDir;
    return unit->scsi_type == kCdRomScsiType ? DriveType::CdRom : DriveType::Removable;
}

// The system's own prober names the volume, as the desktop sees it.
bool NativeSystem::volume_file_system(char letter, std::string& name) {
    const auto unit = units_.unit(letter);
    if (!unit || unit->block_node.empty()) return false;
    const auto fs = probed_file_system(unit->block_node, unit->scsi_type == kCdRomScsiType);
    if (!fs) return false;
    name = *fs;
    return true;
}

}  // namespace wqx::host::linux_host
