// The desktop's disk service (udisks2) on the system bus. A desktop user's units are
// mounted by it, and its policy (polkit) decides who may unmount and power them off, as
// in the file manager. The bus library (sd-bus of libsystemd) is loaded when first
// needed: a machine without it, or without the bus, goes on without the service.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace wqx::host::linux_host {

// What the service answered: empty when it did what was asked, else its refusal or
// failure with the D-Bus error name ("Not authorized to perform operation
// (org.freedesktop.UDisks2.Error.NotAuthorized)").
using ServiceRefusal = std::string;

class DiskService {
public:
    virtual ~DiskService() = default;
    // Filesystem.Unmount of the file system on the block device `node` ("/dev/sdb1").
    virtual ServiceRefusal unmount(const std::string& node) = 0;
    // The drive of the block device `node` stopped for removal: Drive.PowerOff where the
    // drive can be powered off (the whole USB device goes), else Drive.Eject.
    virtual ServiceRefusal power_off(const std::string& node) = 0;
};

// The service when the bus library loads, the system bus answers and the service owns
// its name there; nullptr otherwise (the caller goes its own way).
std::unique_ptr<DiskService> connect_disk_service();
using DiskServiceConnector = std::function<std::unique_ptr<DiskService>()>;

}  // namespace wqx::host::linux_host
