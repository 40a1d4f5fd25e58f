/*
 * Presents the bench's devices as a device tree and carries out restart, eject and remove requests
 * on its nodes. The tree is rebuilt from the bench for each listing or request, so it is not
 * cached between calls. Node requests go through act, which finds the node by instance id, checks
 * the device's state against a PnpOperation and applies the operation to the whole device. Window
 * registrations are passed on to the watcher.
 */
#include "sim/machine/sim_plug_and_play.h"

#include <algorithm>

#include "sim/machine/registry_keys.h"

namespace wqx::sim {

// What an operation does to the device a node belongs to, and from which states. A
// restart brings a stopped device back; an eject needs a running one; a removal takes
// any device still in the tree.
struct PnpOperation {
    // Each flag permits the operation from that state; a state covered by neither flag is refused.
    bool from_plugged;
    bool from_ejected;
    void (*apply)(Bench& bench, std::uint32_t id);
};

namespace {
constexpr PnpOperation kRestart{true, true, [](Bench& b, std::uint32_t id) { b.replug(id); }};
constexpr PnpOperation kEject{true, false, [](Bench& b, std::uint32_t id) { b.eject(id); }};
constexpr PnpOperation kRemove{true, true, [](Bench& b, std::uint32_t id) { b.remove(id); }};
}  // namespace

SimPlugAndPlay::SimPlugAndPlay(HostContext& context) : ctx_(context), watcher_(context.bench, context.messages) {}

std::vector<DeviceTreeEntry> SimPlugAndPlay::tree() {
    std::vector<AttachedDevice> attached;
    for (auto& d : ctx_.bench.devices()) {
        if (d.state == PlugState::Unplugged) continue;
        AttachedDevice a{std::move(d), false, false};
        if (a.device.state == PlugState::Plugged) {
            // Each letter carries its unit's type, so one pass sets both flags; a device with a
            // CD-ROM letter and another kind has both.
            for (const auto& u : a.device.letters) (u.type == UnitType::CdRom ? a.has_cdrom : a.has_disk) = true;
        } else {
            // A stopped device has no letters; its nodes follow the units it last ran.
            for (const auto& u : ctx_.bench.controller(a.device.id).units())
                (u.type == UnitType::CdRom ? a.has_cdrom : a.has_disk) = true;
        }
        attached.push_back(std::move(a));
    }
    // The stable sort keeps the bench's order for devices with equal plug_order.
    std::stable_sort(attached.begin(), attached.end(), [](const AttachedDevice& a, const AttachedDevice& b) {
        return a.device.plug_order < b.device.plug_order;
    });
    return build_device_tree(attached);
}

std::vector<host::DeviceNode> SimPlugAndPlay::devices(bool present_only) {
    return ctx_.guarded(std::vector<host::DeviceNode>{}, [&] {
        std::vector<host::DeviceNode> nodes;
        for (auto& e : tree())
            if (!present_only || e.node.present) nodes.push_back(std::move(e.node));
        // Replaces an error left by an earlier failed call, so last_error() speaks for this one.
        ctx_.set_error(error::kSuccess);
        return nodes;
    });
}

bool SimPlugAndPlay::act(std::string_view instance_id, const PnpOperation& op) {
    return ctx_.guarded(false, [&] {
        for (const auto& e : tree()) {
            // Nodes without a device id belong to no bench device, so they cannot be acted on.
            if (!e.device_id || !same_name(e.node.instance_id, instance_id)) continue;
            const auto device = ctx_.bench.device(*e.device_id);
            const bool allowed = device && ((device->state == PlugState::Plugged && op.from_plugged) ||
                                            (device->state == PlugState::Ejected && op.from_ejected));
            // Leaving the loop here gives the same kNoSuchDevinst as an unknown id: an eject of a
            // device already ejected, for example, fails this way.
            if (!allowed) break;
            op.apply(ctx_.bench, *e.device_id);
            ctx_.set_error(error::kSuccess);
            return true;
        }
        ctx_.set_error(error::kNoSuchDevinst);
        return false;
    });
}

bool SimPlugAndPlay::property_change(std::string_view instance_id) { return act(instance_id, kRestart); }
bool SimPlugAndPlay::request_eject(std::string_view instance_id) { return act(instance_id, kEject); }
bool SimPlugAndPlay::remove_device(std::string_view instance_id) { return act(instance_id, kRemove); }
bool SimPlugAndPlay::disable_and_remove_subtree(std::string_view instance_id) { return act(instance_id, kRemove); }

bool SimPlugAndPlay::rescan() {
    return ctx_.guarded(false, [&] {
        ctx_.bench.rescan();
        ctx_.set_error(error::kSuccess);
        return true;
    });
}

host::Handle SimPlugAndPlay::register_notification(host::Window window, std::string_view) {
    // Checked before a handle is drawn, so a bad window never reaches the watcher.
    if (!host::is_window(window)) {
        ctx_.set_error(error::kInvalidWindowHandle);
        return 0;
    }
    return ctx_.guarded(host::Handle{0}, [&] {
        const host::Handle registration = ctx_.handles.next();
        watcher_.add(registration, window);
        ctx_.set_error(error::kSuccess);
        return registration;
    });
}

void SimPlugAndPlay::unregister_notification(host::Handle registration) { watcher_.remove(registration); }

std::uint32_t SimPlugAndPlay::last_error() { return ctx_.last_error(); }

}  // namespace wqx::sim
