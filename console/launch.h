// What quelbrin is started with: its options, the bench it runs on, and the texts it
// prints when it cannot open its window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wqx::console {

struct LaunchOptions {
    std::string bench;  // --bench DIR, else WQX_BENCH
    int page = 0;       // --page: the tab shown first
    bool help = false;
    std::vector<std::string> rest;  // left for the toolkit (its own options)
    std::string error;              // a usage error; empty when none
};

LaunchOptions ParseArguments(const std::vector<std::string>& args, const char* bench_variable);
std::string UsageText();

// Why no window can be shown here; nothing when a display is there.
std::optional<std::string> DisplayProblem();
// The problem, and the wqxtool commands that do what the console's pages do.
std::string NoDisplayText(const std::string& problem, const std::string& bench);

}  // namespace wqx::console
