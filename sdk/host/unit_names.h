// Naming a unit by something other than its drive letter: one of its device nodes
// ("/dev/sdb", "/dev/sg2") or its device's serial number ("serial:WQX000000001").
#pragma once

#include <string_view>
#include <vector>

#include "host/host.h"
#include "wqx/host.h"

namespace wqx::host {

inline constexpr std::string_view kSerialPrefix = "serial:";

// The codes of ResolveUnitName.
enum class NameMatch { Unknown = WQX_UNIT_NAME_UNKNOWN, One = WQX_UNIT_NAME_FOUND, Several = WQX_UNIT_NAME_AMBIGUOUS };

struct NamedUnit {
    NameMatch match = NameMatch::Unknown;
    char letter = 0;  // set for NameMatch::One
};

// The unit `name` names among `units` (in letter order). A node names the unit that has
// it; a serial names its device's first unit, and more than one device with that serial
// makes it name several.
NamedUnit find_named_unit(const std::vector<UnitNames>& units, std::string_view name);

}  // namespace wqx::host
