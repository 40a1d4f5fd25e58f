#include "tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace wqx::cli::test {

namespace {

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The run's variables: its own, and the virtual clock unless it chose a clock.
std::vector<std::pair<std::string, std::string>> run_variables(const ToolRun& run) {
    auto vars = run.env;
    const bool clock_chosen =
        std::any_of(vars.begin(), vars.end(), [](const auto& v) { return v.first == "WQX_CLOCK"; });
    if (!clock_chosen) vars.emplace_back("WQX_CLOCK", "virtual");
    return vars;
}

// The test's own environment, with the run's variables in place of any of the same name.
std::vector<std::string> environment(const ToolRun& run) {
    const auto vars = run_variables(run);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const bool replaced = std::any_of(vars.begin(), vars.end(), [&](const auto& v) {
            return entry.starts_with(v.first) && entry.size() > v.first.size() && entry[v.first.size()] == '=';
        });
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (auto& s : strings) list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

}  // namespace

nlohmann::json ToolResult::json() const {
    try {
        return nlohmann::json::parse(out);
    } catch (const nlohmann::json::exception& e) {
        ADD_FAILURE() << "not one JSON document (" << e.what() << "):\n" << out;
        return nullptr;
    }
}

ToolResult run_tool_process(const ToolRun& run, const std::filesystem::path& scratch) {
    const auto in_file = scratch / "stdin.txt", out_file = scratch / "stdout.txt", err_file = scratch / "stderr.txt";
    std::ofstream(in_file, std::ios::binary) << run.input;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!run.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.cwd.c_str());

    std::vector<std::string> argv{WQXTOOL_PATH};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    auto env = environment(run);
    auto argv_ptrs = pointers(argv);
    auto env_ptrs = pointers(env);

    ToolResult result;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, WQXTOOL_PATH, &actions, nullptr, argv_ptrs.data(), env_ptrs.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << WQXTOOL_PATH;
        return result;
    }
    int wait_status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeout_seconds);
    while (run.timeout_seconds > 0 && ::waitpid(pid, &wait_status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (run.timeout_seconds == 0) ::waitpid(pid, &wait_status, 0);
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    result.out = slurp(out_file);
    result.err = slurp(err_file);
    return result;
}

}  // namespace wqx::cli::test
