#include "host/linux/udev_units.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

#include "host/linux/system_libraries.h"

namespace wqx::host::linux_host {

namespace {

struct EnumerateFree {
    void operator()(udev_enumerate* e) const { udev_calls().udev_enumerate_unref(e); }
};
struct DeviceFree {
    void operator()(udev_device* d) const { udev_calls().udev_device_unref(d); }
};
using Enumerate = std::unique_ptr<udev_enumerate, EnumerateFree>;
using Device = std::unique_ptr<udev_device, DeviceFree>;

// libudev returns null for a missing attribute, from which a std::string must not be constructed.
std::string text(const char* value) { return value ? value : ""; }

// The system paths of what the enumeration matches, after scanning for them.
std::vector<std::string> scanned_paths(udev_enumerate* e) {
    const UdevCalls& calls = udev_calls();
    calls.udev_enumerate_scan_devices(e);
    std::vector<std::string> paths;
    for (udev_list_entry* entry = calls.udev_enumerate_get_list_entry(e); entry != nullptr;
         entry = calls.udev_list_entry_get_next(entry))
        paths.emplace_back(calls.udev_list_entry_get_name(entry));
    return paths;
}

std::uint32_t hex_attr(udev_device* d, const char* name) {
    const std::string value = text(udev_calls().udev_device_get_sysattr_value(d, name));
    std::uint32_t n = 0;
    std::from_chars(value.data(), value.data() + value.size(), n, 16);
    return n;
}

std::uint32_t dec_attr(udev_device* d, const char* name) {
    const std::string value = text(udev_calls().udev_device_get_sysattr_value(d, name));
    std::uint32_t n = 0;
    std::from_chars(value.data(), value.data() + value.size(), n);
    return n;
}

// "H:C:T:L" of a scsi_device's name.
bool parse_scsi_address(const std::string& name, std::uint32_t& host, std::uint32_t& lun) {
    unsigned h = 0, c = 0, t = 0, l = 0;
    // 6:0:0:1 gives host 6 and LUN 1. A name without all four numbers is rejected and leaves the
    // outputs untouched.
    if (std::sscanf(name.c_str(), "%u:%u:%u:%u", &h, &c, &t, &l) != 4) return false;
    host = h;
    lun = l;
    return true;
}

// The first child of `parent` in `subsystem`: its device node and number.
std::optional<udev_device*> child_in(udev* context, udev_device* parent, const char* subsystem, Device& keep) {
    Enumerate e(udev_calls().udev_enumerate_new(context));
    if (!e) return std::nullopt;
    udev_calls().udev_enumerate_add_match_parent(e.get(), parent);
    udev_calls().udev_enumerate_add_match_subsystem(e.get(), subsystem);
    for (const std::string& path : scanned_paths(e.get())) {
        Device d(udev_calls().udev_device_new_from_syspath(context, path.c_str()));
        if (!d || udev_calls().udev_device_get_devnode(d.get()) == nullptr) continue;
        // A block child must be the whole disk, not one of its partitions.
        const char* type = udev_calls().udev_device_get_devtype(d.get());
        if (std::string_view(subsystem) == "block" && type && std::string_view(type) != "disk") continue;
        keep = std::move(d);
        return keep.get();
    }
    return std::nullopt;
}

// Collects the runs of digits as numbers, with any other character as a separator: 1-10.2 becomes
// 1, 10, 2. Compared this way port 1-2 sorts before 1-10, which plain string order would reverse.
std::vector<std::uint32_t> port_numbers(const std::string& path) {
    std::vector<std::uint32_t> numbers;
    std::uint32_t n = 0;
    bool digits = false;
    for (const char c : path) {
        if (c >= '0' && c <= '9') {
            n = n * 10 + static_cast<std::uint32_t>(c - '0');
            digits = true;
        } else if (digits) {
            numbers.push_back(n);
            n = 0;
            digits = false;
        }
    }
    // The last run has no separator after it, so it is added here.
    if (digits) numbers.push_back(n);
    return numbers;
}

}  // namespace

bool port_path_less(const std::string& a, const std::string& b) { return port_numbers(a) < port_numbers(b); }

std::vector<std::string> scan_scsi_devices(udev* context) {
    Enumerate e(udev_calls().udev_enumerate_new(context));
    if (!e) return {};
    udev_calls().udev_enumerate_add_match_subsystem(e.get(), "scsi");
    udev_calls().udev_enumerate_add_match_property(e.get(), "DEVTYPE", "scsi_device");
    return scanned_paths(e.get());
}

std::optional<NativeUnit> describe_unit(udev* context, const std::string& scsi_syspath, std::uint16_t vendor) {
    Device scsi(udev_calls().udev_device_new_from_syspath(context, scsi_syspath.c_str()));
    if (!scsi) return std::nullopt;
    // The parent is owned by its child: no unref.
    udev_device* usb = udev_calls().udev_device_get_parent_with_subsystem_devtype(scsi.get(), "usb", "usb_device");
    if (!usb || hex_attr(usb, "idVendor") != vendor) return std::nullopt;

    NativeUnit unit;
    if (!parse_scsi_address(text(udev_calls().udev_device_get_sysname(scsi.get())), unit.scsi_host, unit.lun)) return std::nullopt;
    unit.scsi_syspath = scsi_syspath;
    unit.scsi_type = dec_attr(scsi.get(), "type");
    unit.usb_syspath = text(udev_calls().udev_device_get_syspath(usb));
    unit.usb_port = text(udev_calls().udev_device_get_sysname(usb));
    unit.usb_devnode = text(udev_calls().udev_device_get_devnode(usb));
    unit.vendor = static_cast<std::uint16_t>(hex_attr(usb, "idVendor"));
    unit.product = static_cast<std::uint16_t>(hex_attr(usb, "idProduct"));
    unit.serial = text(udev_calls().udev_device_get_sysattr_value(usb, "serial"));

    Device sg, block;
    if (auto d = child_in(context, scsi.get(), "scsi_generic", sg)) unit.sg_node = text(udev_calls().udev_device_get_devnode(*d));
    if (auto d = child_in(context, scsi.get(), "block", block)) {
        unit.block_node = text(udev_calls().udev_device_get_devnode(*d));
        const dev_t number = udev_calls().udev_device_get_devnum(*d);
        unit.block_major = major(number);
        unit.block_minor = minor(number);
    }
    return unit;
}

std::vector<UsbDevice> scan_usb_devices(udev* context, std::uint16_t vendor) {
    std::vector<UsbDevice> found;
    Enumerate e(udev_calls().udev_enumerate_new(context));
    if (!e) return found;
    udev_calls().udev_enumerate_add_match_subsystem(e.get(), "usb");
    udev_calls().udev_enumerate_add_match_property(e.get(), "DEVTYPE", "usb_device");
    for (const std::string& path : scanned_paths(e.get())) {
        Device d(udev_calls().udev_device_new_from_syspath(context, path.c_str()));
        if (!d || hex_attr(d.get(), "idVendor") != vendor) continue;
        found.push_back({text(udev_calls().udev_device_get_syspath(d.get())), text(udev_calls().udev_device_get_sysname(d.get())),
                         text(udev_calls().udev_device_get_sysattr_value(d.get(), "authorized")) != "0"});
    }
    std::sort(found.begin(), found.end(),
              [](const UsbDevice& a, const UsbDevice& b) { return port_path_less(a.port, b.port); });
    return found;
}

void assign_letters(std::vector<NativeUnit>& units) {
    // Sorting by port and then LUN makes letters follow the physical arrangement instead of the
    // scan order, and keeps the units of one device adjacent, as build_tree() needs.
    std::stable_sort(units.begin(), units.end(), [](const NativeUnit& a, const NativeUnit& b) {
        if (a.usb_port != b.usb_port) return port_path_less(a.usb_port, b.usb_port);
        return a.lun < b.lun;
    });
    constexpr std::size_t kLetters = 'W' - 'D' + 1;
    // D to W makes 20 letters. Units beyond the twentieth in sort order are dropped from the list,
    // so they cannot be reached at all.
    if (units.size() > kLetters) units.resize(kLetters);
    for (std::size_t i = 0; i < units.size(); ++i) units[i].letter = static_cast<char>('D' + i);
}

std::vector<NativeUnit> discover_units(udev* context, std::uint16_t vendor) {
    std::vector<NativeUnit> units;
    for (const std::string& path : scan_scsi_devices(context))
        if (auto unit = describe_unit(context, path, vendor)) units.push_back(std::move(*unit));
    // Letters depend on the full set, so they are given out last. A device added on a lower port
    // moves the later ones: the unit that was D becomes E.
    assign_letters(units);
    return units;
}

}  // namespace wqx::host::linux_host
