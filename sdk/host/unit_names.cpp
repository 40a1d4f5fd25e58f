#include "host/unit_names.h"

#include <algorithm>
#include <string>

namespace wqx::host {

namespace {

// The letter of each distinct device's first unit that `matches`.
template <typename Matches>
NamedUnit first_units(const std::vector<UnitNames>& units, Matches matches) {
    NamedUnit found;
    std::string device;
    for (const UnitNames& u : units) {
        if (!matches(u)) continue;
        if (found.match == NameMatch::Unknown) {
            found = {NameMatch::One, u.letter};
            device = u.device;
        } else if (u.device != device) {
            return {NameMatch::Several, 0};
        }
    }
    return found;
}

}  // namespace

NamedUnit find_named_unit(const std::vector<UnitNames>& units, std::string_view name) {
    if (name.starts_with(kSerialPrefix)) {
        const std::string_view serial = name.substr(kSerialPrefix.size());
        if (serial.empty()) return {};
        return first_units(units, [&](const UnitNames& u) { return u.serial == serial; });
    }
    if (name.empty()) return {};
    NamedUnit found;
    for (const UnitNames& u : units) {
        if (std::find(u.nodes.begin(), u.nodes.end(), name) == u.nodes.end()) continue;
        if (found.match != NameMatch::Unknown) return {NameMatch::Several, 0};
        found = {NameMatch::One, u.letter};
    }
    return found;
}

}  // namespace wqx::host
