// Removal of the controller's devices, bus rescan and device-change registration.
#include <array>
#include <string>

#include "access/access_state.h"
#include "access/discovery.h"
#include "access/plug_management.h"
#include "wqx/access.h"

namespace {

constexpr std::array<const char*, 3> kRemovalPatterns = {"USB\\VID_1E3D&PID_1000", "USB\\VID_1E3D&PID_2000",
                                                         "USB\\VID_1E3D&PID_3000"};
constexpr char kVolumeInterface[] = "{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}";
constexpr char kLegacyVolumeInterface[] = "{62152103-2103-11d8-a524-000c76121847}";

bool IsWQXDevice(const wqx::host::DeviceNode& node) {
    for (const std::string& id : node.hardware_ids) {
        // The patterns are in upper case and find is case-sensitive, so the id is raised first. A
        // match anywhere in it counts, which lets suffixes after the product id through.
        const std::string upper = wqx::access::UpperCase(id);
        for (const char* pattern : kRemovalPatterns)
            if (upper.find(pattern) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

extern "C" {

// Acts on the first node whose description begins with the text and returns that removal's result;
// later matches are not tried. Nodes without a driver or description are passed over.
int RemoveLegacyMassStorage(void) {
    wqx::host::PlugAndPlay& pnp = wqx::host::current().plug_and_play();
    for (const wqx::host::DeviceNode& node : pnp.devices(true)) {
        if (node.parent == node.id) continue;  // the root
        if (node.driver.empty() || node.description.empty()) continue;
        if (node.description.starts_with("USB Mass")) return pnp.disable_and_remove_subtree(node.instance_id) ? 1 : 0;
    }
    return 0;
}

// With `remove` 0 this only reports whether a matching device exists. Otherwise it tries each
// match, and the result is that of the last one: a success followed by a failure returns 0.
int RemoveWQXDevices(int remove) {
    wqx::host::PlugAndPlay& pnp = wqx::host::current().plug_and_play();
    bool matched = false;
    int result = 0;
    for (const wqx::host::DeviceNode& node : pnp.devices(false)) {
        if (!IsWQXDevice(node)) continue;
        matched = true;
        result = remove != 0 ? (pnp.remove_device(node.instance_id) ? 1 : 0) : 1;
    }
    return matched ? result : 0;
}

int RescanDevices(void) { return wqx::host::current().plug_and_play().rescan() ? 1 : 0; }

// The removal's result is dropped: the rescan runs even when nothing was removed, and the return
// value speaks for the rescan alone.
int RemoveAndRescan(void) {
    RemoveWQXDevices(1);
    return RescanDevices();
}

void RegisterDiskNotification(int on, WQX_HWND window) {
    auto& s = wqx::access::state();
    wqx::host::PlugAndPlay& pnp = wqx::host::current().plug_and_play();
    const wqx::host::Handle registration = s.NotificationHandle;
    if (on != 0 && registration == 0) {
        // The interface class to watch depends on the system family, so it is chosen at
        // registration time.
        const char* guid = wqx::access::IsAspiSystem() != 0 ? kLegacyVolumeInterface : kVolumeInterface;
        s.NotificationHandle = pnp.register_notification(window, guid);
        return;
    }
    if (registration != 0) {
        pnp.unregister_notification(registration);
        // Zero marks that no registration is held, which lets a later call register again.
        s.NotificationHandle = 0;
    }
}

}  // extern "C"
