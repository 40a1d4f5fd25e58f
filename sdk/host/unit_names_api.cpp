// GetUnitNames and ResolveUnitName: a unit's names on the host the calls run on.
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/host.h"
#include "host/text_field.h"
#include "host/unit_names.h"
#include "wqx/host.h"

namespace {

bool FillNames(const wqx::host::UnitNames& unit, WqxUnitNames& names) {
    if (unit.nodes.size() > WQX_UNIT_NODES_MAX) return false;
    if (!wqx::host::put_text(names.Serial, unit.serial) || !wqx::host::put_text(names.UsbPath, unit.usb_path))
        return false;
    for (const std::string& node : unit.nodes)
        if (!wqx::host::put_text(names.Nodes[names.NodeCount++], node)) return false;
    return true;
}

// A node given through a link ("/dev/disk/by-id/..."): the node it leads to.
std::string LinkedNode(const char* name) {
    if (name[0] != '/') return {};
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(name, ec);
    return ec || target == name ? std::string() : target.string();
}

}  // namespace

extern "C" {

WQX_API int GetUnitNames(char letter, WqxUnitNames* names) {
    if (names == nullptr) return 0;
    *names = WqxUnitNames{};
    for (const wqx::host::UnitNames& unit : wqx::host::current().system().unit_names()) {
        if (unit.letter != letter) continue;
        if (FillNames(unit, *names)) return 1;
        break;
    }
    *names = WqxUnitNames{};
    return 0;
}

WQX_API int ResolveUnitName(const char* name, char* letter) {
    using wqx::host::NameMatch;
    if (name == nullptr || letter == nullptr) return WQX_UNIT_NAME_UNKNOWN;
    const auto units = wqx::host::current().system().unit_names();
    wqx::host::NamedUnit found = wqx::host::find_named_unit(units, name);
    if (found.match == NameMatch::Unknown) {
        if (const std::string node = LinkedNode(name); !node.empty()) found = wqx::host::find_named_unit(units, node);
    }
    if (found.match == NameMatch::One) *letter = found.letter;
    return static_cast<int>(found.match);
}

}  // extern "C"
