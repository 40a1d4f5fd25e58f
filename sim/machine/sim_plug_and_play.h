// PlugAndPlay facet of the simulated machine: the device tree of the attached devices and
// the operations on it, which act on the bench (replug, eject, remove, rescan).
#pragma once

#include "sim/machine/device_change_watcher.h"
#include "sim/machine/device_tree.h"
#include "sim/machine/host_context.h"

namespace wqx::sim {

struct PnpOperation;

class SimPlugAndPlay final : public host::PlugAndPlay {
public:
    explicit SimPlugAndPlay(HostContext& context);

    std::vector<host::DeviceNode> devices(bool present_only) override;
    bool property_change(std::string_view instance_id) override;
    bool request_eject(std::string_view instance_id) override;
    bool remove_device(std::string_view instance_id) override;
    bool disable_and_remove_subtree(std::string_view instance_id) override;
    bool rescan() override;
    host::Handle register_notification(host::Window window, std::string_view interface_guid) override;
    void unregister_notification(host::Handle registration) override;
    std::uint32_t last_error() override;

private:
    std::vector<DeviceTreeEntry> tree();
    bool act(std::string_view instance_id, const PnpOperation& op);

    HostContext& ctx_;
    DeviceChangeWatcher watcher_;
};

}  // namespace wqx::sim
