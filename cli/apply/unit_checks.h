// The recipe's `check` step: the unit read back with commands of its own and compared
// with what the recipe asked and the earlier steps reported.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "apply/device_view.h"
#include "apply/recipe.h"

namespace wqx::cli::apply {

// What the earlier steps left to compare with.
struct Expected {
    nlohmann::json layout;  // the partition step's applied layout; null without one
    std::string serial;     // the serial step's serial; empty without one
};

// The layout a partition command's document reports it applied; null when it changed
// nothing.
nlohmann::json applied_layout(const nlohmann::json& partition_document);

// Empty when every check passed, else what did not.
std::string check_unit(const Recipe& recipe, const ToolOptions& tool, const DeviceView& device,
                       const Expected& expected);

}  // namespace wqx::cli::apply
