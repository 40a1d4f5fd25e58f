// The process's view of this machine's units: one libudev context. A listing is reused
// for half a second, so that a walk over every letter costs one enumeration; a node
// that no longer belongs to its unit, and every plug operation, start a new one.
#pragma once

#include <chrono>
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
    // Forgets the last listing.
    void refresh();
    std::optional<NativeUnit> unit(char letter);
    // The units of one USB device (by its syspath), in LUN order.
    std::vector<NativeUnit> units_of(const std::string& usb_syspath);

    std::vector<UsbDevice> usb_devices();

private:
    std::mutex mutex_;
    udev* udev_ = nullptr;
    std::optional<std::vector<NativeUnit>> listing_;
    std::chrono::steady_clock::time_point taken_;
};

// Whether the unit's sg node still belongs to the unit it was listed with.
bool still_current(const NativeUnit& unit);

// Writes `value` into a sysfs attribute; false (errno set) when it cannot.
bool write_sysfs(const std::string& path, const std::string& value);
std::string read_sysfs(const std::string& path);

// Tells the operator about a node the host could not use, once per text.
void operator_notice(const std::string& text);

}  // namespace wqx::host::linux_host
