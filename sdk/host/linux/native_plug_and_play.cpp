/*
 * Answers the plug and play calls from the units and USB devices that the shared UnitDirectory
 * lists, and changes devices by writing to sysfs or through the disk service. An instance id from
 * a listing is turned back into a sysfs path by usb_device_of, then the checks run, then the
 * change is made. Calls that change a device end in done, directly or by way of refused: it
 * refreshes the directory and sets last_error_. A check that fails has been through there already,
 * so its caller just returns false.
 */
#include "host/linux/native_plug_and_play.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "host/linux/mount_table.h"
#include "host/linux/sg_transport.h"

namespace wqx::host::linux_host {

namespace {

constexpr std::uint32_t kTimeoutSeconds = 10;

// Vendor 0x1E3D and product 0x1000 give USB\VID_1E3D&PID_1000, with a fixed &REV_0100 added on
// request. With four-digit ids that is 30 characters at most, within the 48 of the buffer.
std::string usb_ids(const NativeUnit& u, bool revision) {
    char text[48];
    std::snprintf(text, sizeof text, revision ? "USB\\VID_%04X&PID_%04X&REV_0100" : "USB\\VID_%04X&PID_%04X",
                  static_cast<unsigned>(u.vendor), static_cast<unsigned>(u.product));
    return text;
}

// The LUN after the serial number keeps apart the units of one device: serial S gives
// USBSTOR\DISK\S&0 and USBSTOR\DISK\S&1. The id and parent are left for build_tree, which knows
// the place in the list.
DeviceNode unit_node(const NativeUnit& u) {
    const bool cdrom = u.scsi_type == kCdRomScsiType;
    DeviceNode n;
    n.instance_id =
        std::string(cdrom ? "USBSTOR\\CDROM\\" : "USBSTOR\\DISK\\") + u.serial + "&" + std::to_string(u.lun);
    n.hardware_ids = {cdrom ? "USBSTOR\\GenCdRom" : "USBSTOR\\GenDisk"};
    n.description = u.block_node.empty() ? u.sg_node : u.block_node;
    n.driver = cdrom ? "sr" : "sd";
    n.class_name = cdrom ? "CDROM" : "DiskDrive";
    return n;
}

// Sends one command without data to a unit; the answer does not matter.
void send_simple(const NativeUnit& u, std::initializer_list<std::uint8_t> cdb) {
    if (u.sg_node.empty()) return;
    // With O_NONBLOCK the open does not wait while another program holds the sg node exclusively.
    const int fd = ::open(u.sg_node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    PassThrough request;
    std::copy(cdb.begin(), cdb.end(), request.cdb);
    request.cdb_length = static_cast<std::uint8_t>(cdb.size());
    request.direction = DataDirection::None;
    request.timeout_seconds = kTimeoutSeconds;
    sg_send(fd, request);
    ::close(fd);
}

// What holds a unit of the device in use: the first mount point found, else empty.
std::string mounted_unit(const std::vector<NativeUnit>& units) {
    for (const NativeUnit& u : units) {
        if (u.block_node.empty()) continue;
        const auto points = mounts_of_disk(u.block_major, u.block_minor);
        if (!points.empty()) return u.block_node + " is mounted on " + points.front();
    }
    return {};
}

}  // namespace

std::string usb_instance_id(const NativeUnit& unit) { return usb_ids(unit, false) + "\\" + unit.serial; }

// Units of one device must follow each other, since a USB node is started wherever the path
// differs from that of the unit before. Ids after the root are positions in the list: a device
// with two units and then one with a single unit give USB node 1 with units 2 and 3, then USB node
// 4 with unit 5.
std::vector<DeviceNode> build_tree(const std::vector<NativeUnit>& units) {
    std::vector<DeviceNode> nodes;
    DeviceNode root;
    root.instance_id = "HTREE\\ROOT\\0";
    root.description = "Root";
    nodes.push_back(root);
    std::string current;
    std::uint32_t parent = 0;
    for (const NativeUnit& u : units) {
        if (u.usb_syspath != current) {
            current = u.usb_syspath;
            DeviceNode usb;
            usb.id = static_cast<std::uint32_t>(nodes.size());
            usb.instance_id = usb_instance_id(u);
            usb.hardware_ids = {usb_ids(u, true), usb_ids(u, false)};
            usb.description = "USB Mass Storage Device";
            usb.driver = "usb-storage";
            usb.class_name = "USB";
            parent = usb.id;
            nodes.push_back(std::move(usb));
        }
        DeviceNode n = unit_node(u);
        n.id = static_cast<std::uint32_t>(nodes.size());
        n.parent = parent;
        nodes.push_back(std::move(n));
    }
    return nodes;
}

NativePlugAndPlay::NativePlugAndPlay(UnitDirectory& units, std::function<Messages&()> messages,
                                     DiskServiceConnector connect)
    : units_(units), monitor_(std::move(messages)), connect_(std::move(connect)) {}

NativePlugAndPlay::~NativePlugAndPlay() = default;

std::vector<DeviceNode> NativePlugAndPlay::devices(bool present_only) {
    std::vector<DeviceNode> nodes = build_tree(units_.units());
    if (!present_only) {
        // Devices removed from the tree stay attached, without units, until a rescan.
        for (const UsbDevice& d : units_.usb_devices()) {
            if (d.authorized) continue;
            DeviceNode n;
            n.id = static_cast<std::uint32_t>(nodes.size());
            n.instance_id = "USB\\" + d.port;
            n.description = "USB Mass Storage Device";
            n.class_name = "USB";
            n.present = false;
            nodes.push_back(std::move(n));
        }
    }
    last_error_.set(0);
    return nodes;
}

std::optional<std::string> NativePlugAndPlay::usb_device_of(std::string_view instance_id) {
    // Only the ids of USB nodes match here; the USBSTOR ids of single units find nothing.
    for (const NativeUnit& u : units_.units())
        if (usb_instance_id(u) == instance_id) return u.usb_syspath;
    return std::nullopt;
}

bool NativePlugAndPlay::done(bool ok) {
    // Taken before the refresh, which may change errno. A failure with errno 0 is reported as
    // ENODEV, so a failed call does not leave last_error_ at 0.
    const int error = errno;
    units_.refresh();
    last_error_.set(ok ? 0u : static_cast<std::uint32_t>(error ? error : ENODEV));
    return ok;
}

bool NativePlugAndPlay::refused(const std::string& what, int error, const std::string& why) {
    operator_notice("wqx: cannot " + what + ": " + why);
    // Set after the notice, whose output may change errno, because done reads it next.
    errno = error;
    return done(false);
}

// Whether the device may go now: none of its units mounted (the kernel would lose what
// it has not written yet). A refusal is said with its reason before anything is sent.
bool NativePlugAndPlay::unmounted(const std::string& usb, const std::string& what) {
    const std::string holder = mounted_unit(units_.units_of(usb));
    return holder.empty() || refused(what, EBUSY, holder + ": unmount it first");
}

// Whether the sysfs attribute that makes the device go is writable by this process.
bool NativePlugAndPlay::writable(const std::string& usb, const std::string& attribute, const std::string& what) {
    const std::string path = usb + "/" + attribute;
    if (::access(path.c_str(), W_OK) == 0) return true;
    const int error = errno;
    const char* hint = error == EROFS ? " (sysfs is read-only here, as in a container)"
                                      : " (this needs root where the desktop's disk service does not run)";
    return refused(what, error, path + ": " + std::strerror(error) + hint);
}

bool NativePlugAndPlay::may_let_go(const std::string& usb, const std::string& attribute, const std::string& what) {
    // The mount check comes first, so a mounted device reports EBUSY even where the process could
    // not write the attribute either.
    return unmounted(usb, what) && writable(usb, attribute, what);
}

bool NativePlugAndPlay::property_change(std::string_view instance_id) {
    const auto usb = usb_device_of(instance_id);
    if (!usb) return done(false);
    if (!may_let_go(*usb, "authorized", "restart the device")) return false;
    // Deauthorizing unbinds every driver of the device; authorizing binds them again,
    // so its units go and come back as after a re-plug.
    return done(write_sysfs(*usb + "/authorized", "0") && write_sysfs(*usb + "/authorized", "1"));
}

bool NativePlugAndPlay::request_eject(std::string_view instance_id) {
    const auto usb = usb_device_of(instance_id);
    if (!usb) return done(false);
    const std::string what = "remove the device safely";
    if (!unmounted(*usb, what)) return false;
    const auto units = units_.units_of(*usb);
    const auto block =
        std::find_if(units.begin(), units.end(), [](const NativeUnit& u) { return !u.block_node.empty(); });
    // As the desktop does it where its disk service runs: the service powers the device
    // off, and its policy decides whether this user may.
    if (block != units.end()) {
        // A refusal by the service is final: the way by hand is taken only when no service is
        // reached or no unit has a block node.
        if (const auto service = connect_()) {
            const std::string why = service->power_off(block->block_node);
            return why.empty() ? done(true) : refused(what, EACCES, "the disk service refused: " + why);
        }
    }
    // Asked before any command is sent, so that the units are not stopped for a removal this
    // process may not finish.
    if (!writable(*usb, "remove", what)) return false;
    // Else by hand: the unit's cache to the medium, the medium stopped and ejected, then
    // the USB device removed from the system.
    for (const NativeUnit& u : units) {
        send_simple(u, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        send_simple(u, {0x1B, 0, 0, 0, 0x02, 0});
    }
    return done(write_sysfs(*usb + "/remove", "1"));
}

bool NativePlugAndPlay::remove_device(std::string_view instance_id) {
    const auto usb = usb_device_of(instance_id);
    // The USB device stays attached but deauthorized: devices(false) then lists it as not present,
    // and rescan authorizes it again.
    return done(usb && write_sysfs(*usb + "/authorized", "0"));
}

bool NativePlugAndPlay::disable_and_remove_subtree(std::string_view instance_id) { return remove_device(instance_id); }

bool NativePlugAndPlay::rescan() {
    bool ok = true;
    // The write stands before "&& ok" so that one failure does not keep the remaining devices from
    // being tried; the same holds for the hosts below.
    for (const UsbDevice& d : units_.usb_devices())
        if (!d.authorized) ok = write_sysfs(d.syspath + "/authorized", "1") && ok;
    // A set, because several units can sit on one SCSI host, which is then scanned once.
    std::set<std::uint32_t> hosts;
    for (const NativeUnit& u : units_.units()) hosts.insert(u.scsi_host);
    // The three dashes are wildcards for channel, target and LUN.
    for (const std::uint32_t h : hosts)
        ok = write_sysfs("/sys/class/scsi_host/host" + std::to_string(h) + "/scan", "- - -") && ok;
    return done(ok);
}

Handle NativePlugAndPlay::register_notification(Window window, std::string_view) {
    // Shared by all instances, so they do not hand out the same registration number. A failed
    // attempt uses up its number too, and the caller gets 0.
    static std::atomic<Handle> next{0x7000};
    const Handle registration = next++;
    const bool ok = is_window(window) && monitor_.add(registration, window);
    last_error_.set(ok ? 0u : static_cast<std::uint32_t>(EINVAL));
    return ok ? registration : 0;
}

void NativePlugAndPlay::unregister_notification(Handle registration) { monitor_.remove(registration); }

}  // namespace wqx::host::linux_host
