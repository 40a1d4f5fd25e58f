// The tool as a function: parses the command line, runs the selected command and
// returns the exit status. main() is only this; tests call it directly.
#pragma once

#include <iosfwd>

namespace wqx::cli {

int run_tool(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

// run_tool with every command in the parser, where run_tool builds only the branch the
// line names: the two answer every line alike.
int run_tool_on_whole_tree(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

}  // namespace wqx::cli
