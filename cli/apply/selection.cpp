#include "apply/selection.h"

#include <algorithm>
#include <cstdint>

#include "apply/tool_call.h"

namespace wqx::cli::apply {

namespace {

std::uint64_t capacity_of(const ToolOptions& tool, const DeviceView& d) {
    const ChildResult mode = call_tool(tool.command({"mode", std::string(1, d.first_letter())}));
    return mode.document().value(nlohmann::json::json_pointer("/sizes/total"), std::uint64_t{0});
}

}  // namespace

bool matches(const UnitFilter& f, const ToolOptions& tool, const DeviceView& d, const std::string& letters) {
    if (!letters.empty() && std::none_of(letters.begin(), letters.end(), [&](char c) { return d.has_letter(c); }))
        return false;
    if (!f.models.empty() && std::find(f.models.begin(), f.models.end(), d.model) == f.models.end()) return false;
    if (f.min_sectors == 0 && f.max_sectors == UINT64_MAX) return true;
    const std::uint64_t total = capacity_of(tool, d);
    return total >= f.min_sectors && total <= f.max_sectors;
}

}  // namespace wqx::cli::apply
