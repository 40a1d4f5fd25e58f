// Whether the console can run on a bench: the build may have none, and the folder may
// hold none.
#pragma once

#include <optional>
#include <string>

namespace wqx::console {

// Why the console cannot run on the bench in `dir`, for the operator; nothing when it can.
std::optional<std::string> BenchRefusal(const std::string& dir);

}  // namespace wqx::console
