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
// The problem, and the wqxtool commands that do what the console's pages do, with the
// paths of the tool and of the console as a shell takes them.
std::string NoDisplayText(const std::string& problem, const std::string& bench, const std::string& tool = "wqxtool",
                          const std::string& console = "quelbrin");

// This executable's real path; empty when the system does not tell.
std::string ConsolePath();
// The wqxtool beside the console: in the same folder (installed) or in the build
// tree's cli/; else "wqxtool", for the shell to find.
std::string ToolPath(const std::string& console);

}  // namespace wqx::console
