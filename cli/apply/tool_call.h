// One command of the tool run inside this process, on the calling thread, as a script
// would run the program: its arguments as a vector, its standard input a text, its
// standard output and error collected apart from every other thread's. A unit's worker
// runs its steps this way, so every step is exactly the command, with its checks,
// refusals and device hold, at the cost of a function call instead of a program start.
#pragma once

#include <string>
#include <vector>

#include "apply/child_tool.h"

namespace wqx::cli::apply {

// Runs the tool's command line `args` (the global options first, as after the program
// name); `input` is its standard input, read where it lies (the caller wipes it).
ChildResult call_tool(const std::vector<std::string>& args, const std::string& input = {});

}  // namespace wqx::cli::apply
