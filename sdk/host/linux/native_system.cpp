/*
 * Tells what kind of drive a letter names and which file system its medium carries. Both queries
 * look the letter up in the unit directory; the second then opens the block node read-only and
 * lets a CD-ROM or disk prober read through a callback.
 */
#include "host/linux/native_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>

#include "host/volume_probe.h"

namespace wqx::host::linux_host {

namespace {
constexpr char kSystemDrive = 'C';
constexpr std::uint32_t kCdRomType = 5;
}  // namespace

DriveType NativeSystem::drive_type(char letter) {
    // Answered before the directory is asked; assign_letters() starts at D, so no unit can hold
    // this letter.
    if (std::toupper(static_cast<unsigned char>(letter)) == kSystemDrive) return DriveType::Fixed;
    const auto unit = units_.unit(letter);
    if (!unit) return DriveType::NoRootDir;
    return unit->scsi_type == kCdRomType ? DriveType::CdRom : DriveType::Removable;
}

bool NativeSystem::volume_file_system(char letter, std::string& name) {
    const auto unit = units_.unit(letter);
    if (!unit || unit->block_node.empty()) return false;
    const int fd = ::open(unit->block_node.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ByteSource read = [fd](std::uint64_t offset, std::span<std::uint8_t> out) {
        // A short read, as at the end of the medium, is reported as a failure.
        return ::pread(fd, out.data(), out.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(out.size());
    };
    const auto fs = unit->scsi_type == kCdRomType ? cdrom_file_system(read) : disk_file_system(read);
    ::close(fd);
    if (!fs) return false;
    name = *fs;
    return true;
}

}  // namespace wqx::host::linux_host
