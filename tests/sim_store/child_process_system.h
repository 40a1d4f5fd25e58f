// Between child_process.cpp and the system's half of it.
#pragma once

#include "child_process.h"

namespace wqx::sim::test {

// Set in the environment of every child started as a new program.
extern const char* const kChildVariable;
// Runs the role registered as `name` (98 when there is none, 99 when it throws).
int run_body(const std::string& name, const Args& args);
// The command-line flag that names `role`.
std::string role_flag(const Role& role);
// The arguments after the role's flag, as the parent gave them.
Args child_args(int argc, char** argv);

}  // namespace wqx::sim::test
