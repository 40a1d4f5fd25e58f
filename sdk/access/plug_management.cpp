// Restart and safe removal of the device behind a drive letter.
#include "access/plug_management.h"

#include <algorithm>
#include <array>

#include "access/cid_text.h"
#include "access/config_blocks.h"
#include "access/diagnostics.h"
#include "access/disk_frame.h"
#include "access/discovery.h"
#include "access/letters.h"
#include "wqx/access.h"

namespace wqx::access {

namespace {

constexpr std::uint16_t kEjectVendor = 0x1E3D;
constexpr std::uint16_t kEjectProduct = 0x1000;
// A serial descriptor holds at most 30 characters; the whole text names the device.
constexpr std::size_t kDeviceSerialChars = 30;

bool ListsPattern(const host::DeviceNode& node, const std::string& pattern) {
    bool match = false;
    for (const std::string& id : node.hardware_ids) {
        const std::string upper = UpperCase(id);
        Debug(upper + "\r\n");
        match = match || upper.find(pattern) != std::string::npos;
    }
    return match;
}

// The instance id the system gives the letter's USB device: its ids and its whole
// serial, as the CID block holds them. Empty when the letter is no unit of the
// controller or its CID cannot be read.
std::string DeviceInstanceId(char letter) {
    DiskFrame frame(letter);
    if (!frame.opened()) return {};
    std::array<std::uint8_t, kCidBufferSize> cid{};
    if (DoReadCID(frame.record(), cid) == 0) return {};
    const std::string serial =
        DecodeDescriptorText(cid, DescriptorShift(frame.record()) + kSerialDescriptor, kDeviceSerialChars);
    if (serial.empty()) return {};
    const UsbIds ids = FindUsbIds(cid);
    return UpperCase(Format("USB\\VID_%04X&PID_%04X\\", ids.vendor, ids.product) + serial);
}

}  // namespace

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperLetter);
    return upper;
}

std::optional<host::DeviceNode> FindNumberedDevice(std::string_view pattern, int ordinal) {
    const std::string wanted = UpperCase(pattern);
    int number = 0;
    for (const host::DeviceNode& node : host::current().plug_and_play().devices(true)) {
        if (ListsPattern(node, wanted) && ++number == ordinal) return node;
    }
    return std::nullopt;
}

std::optional<host::DeviceNode> FindLetterDevice(char letter) {
    const std::string wanted = DeviceInstanceId(letter);
    if (wanted.empty()) return std::nullopt;
    std::optional<host::DeviceNode> found;
    for (const host::DeviceNode& node : host::current().plug_and_play().devices(true)) {
        for (const std::string& id : node.hardware_ids) Debug(UpperCase(id) + "\r\n");
        if (UpperCase(node.instance_id) != wanted) continue;
        if (found) return std::nullopt;  // two devices with one identity: neither is the letter's for sure
        found = node;
    }
    return found;
}

}  // namespace wqx::access

extern "C" {

int RestartDevice(char letter) {
    using namespace wqx::access;
    const auto node = FindLetterDevice(letter);
    if (!node) return 0;
    wqx::host::PlugAndPlay& pnp = wqx::host::current().plug_and_play();
    if (!pnp.property_change(node->instance_id)) return 0;
    return pnp.last_error() == 0 ? 1 : 0;
}

int EjectDiskDevice(char letter) {
    using namespace wqx::access;
    const auto node = FindLetterDevice(letter);
    if (!node) return 0;
    wqx::host::PlugAndPlay& pnp = wqx::host::current().plug_and_play();
    // The legacy family has no eject request: its device node is disabled and removed.
    const bool done =
        IsAspiSystem() != 0 ? pnp.disable_and_remove_subtree(node->instance_id) : pnp.request_eject(node->instance_id);
    return done ? 1 : 0;
}

void SafeRemoveDisk(char letter) { EjectDiskDevice(letter); }

int EjectDevice(int ordinal) {
    using namespace wqx::access;
    const std::string pattern = Format("USB\\Vid_%04x&Pid_%04x", kEjectVendor, kEjectProduct);
    const auto node = FindNumberedDevice(pattern, ordinal);
    if (!node) return 0;
    return wqx::host::current().plug_and_play().request_eject(node->instance_id) ? 1 : 0;
}

}  // extern "C"
