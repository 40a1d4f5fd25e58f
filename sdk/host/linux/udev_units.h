// The controller's units as the Linux storage stack shows them: USB devices with the
// controller's vendor id, their SCSI units, each unit's sg node and block device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct udev;

namespace wqx::host::linux_host {

inline constexpr std::uint16_t kControllerVendor = 0x1E3D;
inline constexpr std::uint32_t kCdRomScsiType = 5;

struct NativeUnit {
    char letter = 0;          // assigned by assign_letters()
    std::string usb_syspath;  // the USB device in sysfs
    std::string usb_port;     // its port path ("1-1.2"), the first sort key
    std::string usb_devnode;  // /dev/bus/usb/BBB/DDD
    std::uint16_t vendor = 0, product = 0;
    std::string serial;
    std::string scsi_syspath;  // the scsi_device
    std::uint32_t scsi_host = 0;
    std::uint32_t lun = 0;
    std::uint32_t scsi_type = 0;  // 0 disk, kCdRomScsiType
    std::string sg_node;          // /dev/sgN, empty when the sg driver is not bound
    std::string block_node;       // /dev/sdX or /dev/srN, empty when no block driver is bound
    std::uint32_t block_major = 0, block_minor = 0;
};

// The syspaths of every scsi_device in the system, in the order udev lists them.
std::vector<std::string> scan_scsi_devices(udev* context);

// The unit at one scsi_device syspath when it belongs to a USB device of `vendor`;
// nullopt for a foreign unit and for one that left since the scan.
std::optional<NativeUnit> describe_unit(udev* context, const std::string& scsi_syspath, std::uint16_t vendor);

// Sorts the units by USB port path, then LUN, and gives them the letters D.. in that
// order (at most 20 units: D to W).
void assign_letters(std::vector<NativeUnit>& units);

// A USB device of the controller, whether or not its units are there.
struct UsbDevice {
    std::string syspath;
    std::string port;
    bool authorized = true;
};
std::vector<UsbDevice> scan_usb_devices(udev* context, std::uint16_t vendor = kControllerVendor);

// scan, describe and assign in one step.
std::vector<NativeUnit> discover_units(udev* context, std::uint16_t vendor = kControllerVendor);

// "1-1.10" sorts after "1-1.9": the port path compared number by number.
bool port_path_less(const std::string& a, const std::string& b);

}  // namespace wqx::host::linux_host
