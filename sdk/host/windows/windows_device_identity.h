// The USB device a drive letter belongs to, as the system's device tree knows it: the
// volume's storage number, the disk or CD-ROM interface with that number, and its
// nearest ancestor on the USB bus. The device's two units (a CD-ROM and a disk) give
// the same device.
#pragma once

#include <optional>
#include <string>

#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

struct UsbDevice {
    std::string instance_id;  // "USB\VID_1E3D&PID_1000\<serial>"
    std::string port;         // its location path, else its location on the hub, else empty
    // The last part of the instance id: the serial number the device reports (a
    // device without one gets a name for its port from the system).
    std::string serial() const;
};

// Nothing when the letter has no volume or the volume is on no USB device.
std::optional<UsbDevice> usb_device_of(const Win32Api& api, char letter);

}  // namespace wqx::host::windows_host
