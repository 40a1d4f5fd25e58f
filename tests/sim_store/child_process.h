// Forked workers for the multi-process tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <vector>

namespace wqx::sim::test {

// Runs `body` in a forked child that _exit()s with its result (99 when it throws).
pid_t spawn(const std::function<int()>& body);

// Waits for the children until `timeout` has passed, then kills those still running.
// True when every child exited by itself with status 0.
bool wait_all(const std::vector<pid_t>& children, std::chrono::seconds timeout);

// SIGKILL and reap. True when the child was still running (so the kill ended it).
bool kill_and_reap(pid_t child);

}  // namespace wqx::sim::test
