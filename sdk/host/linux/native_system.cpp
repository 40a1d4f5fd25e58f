/*
 * Looks letters and units up in the shared UnitDirectory at each call, keeping no state of its
 * own, and has the block device probed only for the name of a file system.
 */
#include "host/linux/native_system.h"

#include <cctype>

#include "host/linux/blkid_probe.h"

namespace wqx::host::linux_host {

namespace {
constexpr char kSystemDrive = 'C';
}  // namespace

DriveType NativeSystem::drive_type(char letter) {
    // C is settled before the units are asked, in either case of the letter. The cast is needed
    // because toupper is undefined for most negative char values.
    if (std::toupper(static_cast<unsigned char>(letter)) == kSystemDrive) return DriveType::Fixed;
    const auto unit = units_.unit(letter);
    if (!unit) return DriveType::NoRootDir;
    return unit->scsi_type == kCdRomScsiType ? DriveType::CdRom : DriveType::Removable;
}

// The system's own prober names the volume, as the desktop sees it.
bool NativeSystem::volume_file_system(char letter, std::string& name) {
    const auto unit = units_.unit(letter);
    // A unit without a block node has nothing to probe; name is written only on success.
    if (!unit || unit->block_node.empty()) return false;
    const auto fs = probed_file_system(unit->block_node, unit->scsi_type == kCdRomScsiType);
    if (!fs) return false;
    name = *fs;
    return true;
}

std::vector<UnitNames> NativeSystem::unit_names() {
    std::vector<UnitNames> names;
    for (const NativeUnit& u : units_.units()) {
        UnitNames n{u.letter, u.usb_syspath, {}, u.serial, u.usb_port};
        for (const std::string* node : {&u.sg_node, &u.block_node})
            if (!node->empty()) n.nodes.push_back(*node);
        names.push_back(std::move(n));
    }
    return names;
}

}  // namespace wqx::host::linux_host
