// Worker processes for the multi-process tests.
//
// A child plays a role, registered by name: a function of the strings it is given whose
// result is the child's exit status (99 when it throws). On POSIX the test forks and the
// child runs the role at once; on Windows the test program is started again with the
// role's name and its arguments, and its main runs the role instead of the tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wqx::sim::test {

using Args = std::vector<std::string>;
using RoleBody = std::function<int(const Args&)>;

// Registers a role at start-up: a namespace-scope object of each test file.
class Role {
public:
    Role(std::string name, RoleBody body);
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// A path as a role's argument and back, whatever its characters.
std::string path_arg(const std::filesystem::path& path);
std::filesystem::path arg_path(const std::string& arg);

// A running child: its process and the pipe on which it tells that it is ready.
struct Child {
    std::intptr_t process = -1;  // pid, or process handle
    std::intptr_t ready = -1;    // the pipe's reading end
    bool started() const { return process != -1; }
};

// Starts a child in `role`; started() is false when it could not be.
Child spawn(const Role& role, const Args& args = {});
#ifndef _WIN32
// Runs `body` in a forked child that shares this process's memory as it was.
Child spawn_forked(const std::function<int()>& body);
#endif

// In a child: tells the parent that it is ready (see wait_ready).
void signal_ready();
// True once the child has signalled within `timeout`.
bool wait_ready(Child& child, std::chrono::seconds timeout);

// Waits for the children until `timeout` has passed, then kills those still running.
// True when every child exited by itself with status 0. Releases the children.
bool wait_all(std::vector<Child>& children, std::chrono::seconds timeout);

// Kills the child (SIGKILL, TerminateProcess) and waits for it. True when it was still
// running, so the kill ended it. Releases the child.
bool kill_and_reap(Child& child);

// Whether this process was started as a child (its environment says so).
bool is_child();

// The exit status of the role the command line names, after running it; nullopt when it
// names none (the tests are to run).
std::optional<int> run_role(int argc, char** argv);

}  // namespace wqx::sim::test
