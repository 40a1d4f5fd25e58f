// System facet on Linux: drive types from the SCSI unit type, file-system names from
// the system's prober on the unit's block device, names from udev.
#pragma once

#include "host/host.h"
#include "host/linux/unit_directory.h"

namespace wqx::host::linux_host {

class NativeSystem final : public System {
public:
    explicit NativeSystem(UnitDirectory& units) : units_(units) {}
    // A current system of the family whose whole-unit rewrites lock the volume.
    OsVersion os_version() override { return {6, 1}; }
    DriveType drive_type(char letter) override;
    bool volume_file_system(char letter, std::string& name) override;
    // Each unit's sg node and block device, its USB device's serial and port path.
    std::vector<UnitNames> unit_names() override;

private:
    UnitDirectory& units_;
};

}  // namespace wqx::host::linux_host
