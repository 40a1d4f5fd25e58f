// The simulated machine's plug-and-play device tree: the root, then per attached device a
// USB node with its USBSTOR disk node and, with a CD-ROM unit, a CD-ROM node.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "sim/machine/bench.h"

namespace wqx::sim {

inline constexpr std::string_view kRootInstanceId = "HTREE\\ROOT\\0";

struct DeviceTreeEntry {
    host::DeviceNode node;
    std::optional<std::uint32_t> device_id;  // none for the root
};

// One attached device and the unit types it shows.
struct AttachedDevice {
    BenchDevice device;
    bool has_disk = true;
    bool has_cdrom = false;
};

// `attached` in attach order. Nodes of devices that are not plugged (ejected, removed)
// are not present.
std::vector<DeviceTreeEntry> build_device_tree(std::span<const AttachedDevice> attached);

}  // namespace wqx::sim
