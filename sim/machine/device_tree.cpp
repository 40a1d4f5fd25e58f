#include "sim/machine/device_tree.h"

#include <cstdio>
#include <string>

namespace wqx::sim {

namespace {

// Class keys the system files drivers under.
constexpr const char* kUsbClass = "{36fc9e60-c465-11cf-8056-444553540000}";
constexpr const char* kDiskClass = "{4d36e967-e325-11ce-bfc1-08002be10318}";
constexpr const char* kCdromClass = "{4d36e965-e325-11ce-bfc1-08002be10318}";

std::string usb_id(const DeviceIdentity& id, bool with_revision) {
    char text[64];
    std::snprintf(text, sizeof text, with_revision ? "USB\\VID_%04X&PID_%04X&REV_0100" : "USB\\VID_%04X&PID_%04X",
                  static_cast<unsigned>(id.vid), static_cast<unsigned>(id.pid));
    return text;
}

std::string driver_key(const char* class_key, std::size_t n) {
    char text[64];
    std::snprintf(text, sizeof text, "%s\\%04zu", class_key, n);
    return text;
}

// How a storage unit of the device appears: its instance prefix, hardware ids, class.
struct StorageKind {
    const char* instance;  // followed by "\<serial>&<n>"
    const char* hardware_id;
    const char* generic_id;
    const char* class_name;
    const char* class_key;
    const char* description;
    char lun_suffix;
};

constexpr StorageKind kDiskKind{"USBSTOR\\DISK&VEN_WQX&PROD_USB_FLASH_DISK&REV_1.00",
                                "USBSTOR\\DiskWQX_____USB_FLASH_DISK____1.00",
                                "GenDisk",
                                "DiskDrive",
                                kDiskClass,
                                "WQX USB FLASH DISK USB Device",
                                '0'};
constexpr StorageKind kCdromKind{"USBSTOR\\CDROM&VEN_WQX&PROD_USB_CD-ROM&REV_1.00",
                                 "USBSTOR\\CdRomWQX_____USB_CD-ROM________1.00",
                                 "GenCdRom",
                                 "CDROM",
                                 kCdromClass,
                                 "WQX USB CD-ROM USB Device",
                                 '1'};

class TreeBuilder {
public:
    void root() {
        host::DeviceNode n;
        n.instance_id = std::string(kRootInstanceId);
        n.description = "Root";
        add(std::move(n), std::nullopt, 0);
    }

    void device(const AttachedDevice& a) {
        const BenchDevice& d = a.device;
        const bool present = d.state == PlugState::Plugged;
        host::DeviceNode usb;
        usb.instance_id = usb_id(d.identity, false) + "\\" + d.identity.serial;
        usb.hardware_ids = {usb_id(d.identity, true), usb_id(d.identity, false)};
        usb.description = "USB Mass Storage Device";
        usb.driver = driver_key(kUsbClass, usb_count_++);
        usb.class_name = "USB";
        usb.present = present;
        const std::uint32_t parent = add(std::move(usb), d.id, 0);
        if (a.has_disk) storage(kDiskKind, d, parent, present, disk_count_++);
        if (a.has_cdrom) storage(kCdromKind, d, parent, present, cdrom_count_++);
    }

    std::vector<DeviceTreeEntry> take() { return std::move(entries_); }

private:
    void storage(const StorageKind& kind, const BenchDevice& d, std::uint32_t parent, bool present, std::size_t n) {
        host::DeviceNode s;
        s.instance_id = std::string(kind.instance) + "\\" + d.identity.serial + "&" + kind.lun_suffix;
        s.hardware_ids = {kind.hardware_id, std::string("USBSTOR\\") + kind.generic_id, kind.generic_id};
        s.description = kind.description;
        s.driver = driver_key(kind.class_key, n);
        s.class_name = kind.class_name;
        s.present = present;
        add(std::move(s), d.id, parent);
    }

    std::uint32_t add(host::DeviceNode n, std::optional<std::uint32_t> device, std::uint32_t parent) {
        n.id = static_cast<std::uint32_t>(entries_.size());
        n.parent = parent;
        entries_.push_back(DeviceTreeEntry{std::move(n), device});
        return entries_.back().node.id;
    }

    std::vector<DeviceTreeEntry> entries_;
    std::size_t usb_count_ = 0, disk_count_ = 0, cdrom_count_ = 0;
};

}  // namespace

std::vector<DeviceTreeEntry> build_device_tree(std::span<const AttachedDevice> attached) {
    TreeBuilder b;
    b.root();
    for (const auto& a : attached) b.device(a);
    return b.take();
}

}  // namespace wqx::sim
