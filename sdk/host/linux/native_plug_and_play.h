// Plug and play on Linux, over sysfs: the device tree is built from the USB devices
// of the controller's units; safe removal goes through the desktop's disk service where
// it runs (it powers the device off), else flushes and ejects each unit, then removes
// the USB device; a removal deauthorizes it until the next rescan. Safe removal and
// restart refuse while a unit of the device is mounted.
#pragma once

#include <atomic>
#include <memory>

#include "host/host.h"
#include "host/linux/device_monitor.h"
#include "host/linux/disk_service.h"
#include "host/linux/unit_directory.h"
#include "host/thread_error.h"

namespace wqx::host::linux_host {

class NativePlugAndPlay final : public PlugAndPlay {
public:
    // `connect` reaches the desktop's disk service, once per safe removal.
    NativePlugAndPlay(UnitDirectory& units, std::function<Messages&()> messages,
                      DiskServiceConnector connect = connect_disk_service);
    ~NativePlugAndPlay() override;

    std::vector<DeviceNode> devices(bool present_only) override;
    bool property_change(std::string_view instance_id) override;
    bool request_eject(std::string_view instance_id) override;
    bool remove_device(std::string_view instance_id) override;
    bool disable_and_remove_subtree(std::string_view instance_id) override;
    bool rescan() override;
    Handle register_notification(Window window, std::string_view interface_guid) override;
    void unregister_notification(Handle registration) override;
    std::uint32_t last_error() override { return last_error_.get(); }

private:
    // The USB device (syspath) a node of the last listing names.
    std::optional<std::string> usb_device_of(std::string_view instance_id);
    bool done(bool ok);
    bool refused(const std::string& what, int error, const std::string& why);
    bool unmounted(const std::string& usb, const std::string& what);
    bool writable(const std::string& usb, const std::string& attribute, const std::string& what);
    bool may_let_go(const std::string& usb, const std::string& attribute, const std::string& what);

    UnitDirectory& units_;
    DeviceMonitor monitor_;
    DiskServiceConnector connect_;
    ThreadError last_error_;
};

// The instance id of a USB device: "USB\VID_1E3D&PID_1000\<serial>".
std::string usb_instance_id(const NativeUnit& unit);

// The tree the library walks: the root, then per USB device (in letter order) its
// node and one node per unit.
std::vector<DeviceNode> build_tree(const std::vector<NativeUnit>& units);

}  // namespace wqx::host::linux_host
