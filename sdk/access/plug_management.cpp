// Restart and safe removal of the device behind a drive letter.
#include "access/plug_management.h"

#include <algorithm>
#include <array>

#include "access/cid_text.h"
#include "access/config_blocks.h"
#include "access/diagnostics.h"
#include "access/disk_frame.h"
#include "access/discovery.h"
#include "access/drive_lists.h"
#include "access/letters.h"
#include "wqx/access.h"

namespace wqx {

namespace {

// The ids a restart looks for when the device's own cannot be read.
constexpr UsbIds kFallbackIds{0x1E3D, 0x6300};
constexpr std::uint16_t kEjectVendor = 0x1E3D;
constexpr std::uint16_t kEjectProduct = 0x1000;

UsbIds ReadDeviceIds(char letter) {
    DiskFrame frame(letter);
    if (!frame.opened()) return kFallbackIds;
    std::array<std::uint8_t, kCidBufferSize> cid{};
    if (DoReadCID(frame.record(), cid) == 0) return kFallbackIds;
    return FindUsbIds(cid);
}

bool ListsPattern(const host::DeviceNode& node, const std::string& pattern) {
    bool match = false;
    for (const std::string& id : node.hardware_ids) {
        const std::string upper = UpperCase(id);
        access::Debug(upper + "\r\n");
        match = match || upper.find(pattern) != std::string::npos;
    }
    return match;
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

}  // namespace wqx

extern "C" {

int RestartDevice(char letter) {
    using namespace wqx;
    const auto ordinal = FindDeviceOrdinal(GroupUnits(), letter);
    // A letter of no device restarts nothing (the ordinal would name the last device).
    if (!ordinal) return 0;
    const UsbIds ids = ReadDeviceIds(letter);
    const std::string pattern = UpperCase(access::Format("USB\\VID_%.4x&PID_%.4x", ids.vendor, ids.product));
    const auto node = FindNumberedDevice(pattern, *ordinal);
    if (!node) return 0;
    host::PlugAndPlay& pnp = host::current().plug_and_play();
    if (!pnp.property_change(node->instance_id)) return 0;
    return pnp.last_error() == 0 ? 1 : 0;
}

void SafeRemoveDisk(char letter) {
    using namespace wqx;
    const auto ordinal = FindDeviceOrdinal(GroupUnits(), letter);
    if (IsAspiSystem() != 0) {
        RemoveLegacyMassStorage();
    } else if (ordinal) {
        EjectDevice(*ordinal);
    }
}

int EjectDevice(int ordinal) {
    using namespace wqx;
    const std::string pattern = access::Format("USB\\Vid_%04x&Pid_%04x", kEjectVendor, kEjectProduct);
    const auto node = FindNumberedDevice(pattern, ordinal);
    if (!node) return 0;
    return host::current().plug_and_play().request_eject(node->instance_id) ? 1 : 0;
}

}  // extern "C"
