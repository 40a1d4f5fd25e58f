// Whether a device is one a recipe is for.
#pragma once

#include <string>

#include "apply/device_view.h"
#include "apply/recipe.h"

namespace wqx::cli::apply {

// `letters`: the device must have one of them (empty: any). The capacity is asked of
// the device (`mode`) only when the filter has a range.
bool matches(const UnitFilter& filter, const ToolOptions& tool, const DeviceView& device, const std::string& letters);

}  // namespace wqx::cli::apply
