// One command of the tool run as a program of its own, as a script would run it: its
// arguments as a vector (never through a shell), standard input from a text, standard
// output and error collected. A unit's worker runs its steps this way, so every step
// is exactly the command, with its checks, refusals and device hold.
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

// Runs this program with `args`; `input` is written to its standard input (and wiped
// from this process's copy by the caller).
ChildResult run_child(const std::vector<std::string>& args, const std::string& input = {});
// Runs another program, found on PATH, the same way (a validator such as fsck.fat).
ChildResult run_program(const std::string& program, const std::vector<std::string>& args);

}  // namespace wqx::cli::apply
