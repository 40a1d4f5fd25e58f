// Choosing the plug-and-play device that belongs to one of the controller's devices.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace wqx::access {

// The ordinal-th (1-based) present device with a hardware id containing `pattern`
// (letter case ignored). Devices are numbered, not their matching ids: a device that
// lists several matching ids still counts once. Every id walked goes to the debugger.
std::optional<host::DeviceNode> FindNumberedDevice(std::string_view pattern, int ordinal);

// The present device behind `letter`: the node whose instance id carries the ids and the
// whole serial of the letter's CID block. None when the letter is no unit of the
// controller, its CID cannot be read, or two devices share that identity.
std::optional<host::DeviceNode> FindLetterDevice(char letter);

std::string UpperCase(std::string_view text);

}  // namespace wqx::access
