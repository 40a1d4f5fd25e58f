// The process's view of this machine's units: one libudev context, asked afresh at
// every look-up, so letters follow the devices as they come and go.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/linux/udev_units.h"

namespace wqx::host::linux_host {

class UnitDirectory {
public:
    UnitDirectory();
    ~UnitDirectory();
    UnitDirectory(const UnitDirectory&) = delete;
    UnitDirectory& operator=(const UnitDirectory&) = delete;

    std::vector<NativeUnit> units();
    std::optional<NativeUnit> unit(char letter);
    // The units of one USB device (by its syspath), in LUN order.
    std::vector<NativeUnit> units_of(const std::string& usb_syspath);

    std::vector<UsbDevice> usb_devices();

private:
    std::mutex mutex_;
    udev* udev_ = nullptr;
};

// Writes `value` into a sysfs attribute; false (errno set) when it cannot.
bool write_sysfs(const std::string& path, const std::string& value);
std::string read_sysfs(const std::string& path);

// Tells the operator about a node the host could not use, once per text.
void operator_notice(const std::string& text);

}  // namespace wqx::host::linux_host
