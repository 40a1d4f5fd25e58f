// The pieces of a tool run that the POSIX and the Windows child processes share.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace wqx::cli::test {

// The whole content of a file; empty when it cannot be read.
std::string slurp(const std::filesystem::path& file);

// The test's own environment, with the run's variables in place of any of the same name
// (and the virtual clock unless the run chose a clock), as NAME=VALUE entries.
std::vector<std::string> environment(const ToolRun& run);

}  // namespace wqx::cli::test
