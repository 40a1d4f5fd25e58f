// A program run as a script would run it, for a unit's check (a validator such as
// fsck.fat): its arguments as a vector (never through a shell), standard output and error
// collected. The tool's own commands give the same result when called in process
// (apply/tool_call.h).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wqx::cli::apply {

struct ChildResult {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string out;
    std::string err;

    // stdout as the command's JSON document; null when it is not one.
    nlohmann::json document() const;
    // The command's own account of a failure: its "error" text, else its stderr, else
    // its status.
    std::string failure() const;
};

// Runs `program`, found on PATH, with `args` and an empty standard input.
ChildResult run_program(const std::string& program, const std::vector<std::string>& args);

}  // namespace wqx::cli::apply
