// Plug and play on Windows: the device tree from the configuration manager (and, for
// devices that are attached but not present, from SetupAPI's list of every class),
// restart and removal through the device's class installer, safe removal and rescan
// through the configuration manager, device-interface notifications for a window.
#pragma once

#include <string>

#include "host/host.h"
#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

class WindowsPlugAndPlay final : public PlugAndPlay {
public:
    explicit WindowsPlugAndPlay(const Win32Api& api) : api_(api) {}
    std::vector<DeviceNode> devices(bool present_only) override;
    // Restarts the device: disabled, then enabled again.
    bool property_change(std::string_view instance_id) override;
    bool request_eject(std::string_view instance_id) override;
    bool remove_device(std::string_view instance_id) override;
    bool disable_and_remove_subtree(std::string_view instance_id) override;
    bool rescan() override;
    Handle register_notification(Window window, std::string_view interface_guid) override;
    void unregister_notification(Handle registration) override;
    std::uint32_t last_error() override;

private:
    class DeviceSet;
    void walk(DEVINST node, std::uint32_t parent, int depth, std::vector<DeviceNode>& out);
    DeviceNode describe(DEVINST node, std::uint32_t id, std::uint32_t parent);
    void add_absent(std::vector<DeviceNode>& out);
    bool locate(std::string_view instance_id, DEVINST& node, ULONG flags = CM_LOCATE_DEVNODE_NORMAL);
    bool change_state(std::string_view instance_id, DWORD state);

    const Win32Api& api_;
};

// "{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}" (braces optional); false when malformed.
bool parse_guid(std::string_view text, GUID& guid);

}  // namespace wqx::host::windows_host
