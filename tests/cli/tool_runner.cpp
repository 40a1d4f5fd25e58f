// What runs of the tool share on every system: their environment, the streams captured
// in files, the JSON of stdout.
#include "tool_runner.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>

#include <gtest/gtest.h>

#include "tool_process.h"

#if defined(_WIN32)
#include <stdlib.h>  // _environ
#define WQX_ENVIRON _environ
#else
extern char** environ;
#define WQX_ENVIRON environ
#endif

namespace wqx::cli::test {

namespace {

// The run's variables: its own, and the virtual clock unless it chose a clock.
std::vector<std::pair<std::string, std::string>> run_variables(const ToolRun& run) {
    auto vars = run.env;
    const bool clock_chosen =
        std::any_of(vars.begin(), vars.end(), [](const auto& v) { return v.first == "WQX_CLOCK"; });
    if (!clock_chosen) vars.emplace_back("WQX_CLOCK", "virtual");
    return vars;
}

}  // namespace

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test's own environment, with the run's variables in place of any of the same name.
std::vector<std::string> environment(const ToolRun& run) {
    const auto vars = run_variables(run);
    std::vector<std::string> env;
    for (char** e = WQX_ENVIRON; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const bool replaced = std::any_of(vars.begin(), vars.end(), [&](const auto& v) {
            return entry.starts_with(v.first) && entry.size() > v.first.size() && entry[v.first.size()] == '=';
        });
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
    return env;
}

nlohmann::json ToolResult::json() const {
    try {
        return nlohmann::json::parse(out);
    } catch (const nlohmann::json::exception& e) {
        ADD_FAILURE() << "not one JSON document (" << e.what() << "):\n" << out;
        return nullptr;
    }
}

}  // namespace wqx::cli::test
