// The tool as a POSIX child process: posix_spawn with its streams in files, or forkpty.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tool_process.h"
#include "tool_runner.h"

namespace wqx::cli::test {

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (auto& s : strings) list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

// The tool's command line and environment for a run, as exec() takes them.
struct ToolCommand {
    explicit ToolCommand(const ToolRun& run) : args{WQXTOOL_PATH}, env(environment(run)) {
        args.insert(args.end(), run.args.begin(), run.args.end());
        arg_pointers = pointers(args);
        env_pointers = pointers(env);
    }
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<char*> arg_pointers;
    std::vector<char*> env_pointers;
};

}  // namespace

ToolResult run_tool_process(const ToolRun& run, const std::filesystem::path& scratch) {
    const auto in_file = scratch / "stdin.txt", out_file = scratch / "stdout.txt", err_file = scratch / "stderr.txt";
    std::ofstream(in_file, std::ios::binary) << run.input;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!run.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.cwd.c_str());

    ToolCommand command(run);

    ToolResult result;
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, WQXTOOL_PATH, &actions, nullptr, command.arg_pointers.data(), command.env_pointers.data());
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

namespace {

constexpr int kTerminalWaitMs = 30000;

// Reads what the tool wrote to the terminal into `screen` until it holds `text` (empty:
// until the tool closes the terminal) or the wait runs out; false then.
bool read_terminal_until(int master, const std::string& text, std::string& screen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTerminalWaitMs);
    while (text.empty() || screen.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) return text.empty();  // EIO once the tool has closed its side
        screen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

TerminalResult run_tool_on_terminal(const ToolRun& run, const std::vector<TerminalStep>& steps) {
    ToolCommand command(run);

    TerminalResult result;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return result;
    }
    if (pid == 0) {
        ::execve(WQXTOOL_PATH, command.arg_pointers.data(), command.env_pointers.data());
        ::_exit(127);
    }
    bool ended = true;
    for (const TerminalStep& step : steps) {
        if (!step.wait_for.empty() && !read_terminal_until(master, step.wait_for, result.screen)) {
            ADD_FAILURE() << "the tool never showed \"" << step.wait_for << "\"; it showed:\n" << result.screen;
            ended = false;
            break;
        }
        const ssize_t written = ::write(master, step.type.data(), step.type.size());
        EXPECT_EQ(written, static_cast<ssize_t>(step.type.size()));
    }
    if (ended && !read_terminal_until(master, "", result.screen)) {
        ADD_FAILURE() << "the tool did not end; it showed:\n" << result.screen;
        ended = false;
    }
    if (!ended) ::kill(pid, SIGKILL);
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    ::close(master);
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    return result;
}

}  // namespace wqx::cli::test
