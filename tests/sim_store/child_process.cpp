/*
 * Runs test workers as forked copies of the test process and collects them with waitpid(), by
 * force once wait_all()'s shared deadline has passed.
 */
#include "child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace wqx::sim::test {

pid_t spawn(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    int code = 99;
    // An exception must not leave this function in the child, or the child would go on running the
    // parent's test code.
    try {
        code = body();
    } catch (...) {
    }
    ::_exit(code);
}

bool wait_all(const std::vector<pid_t>& children, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool all_ok = true;
    for (const pid_t child : children) {
        int status = 0;
        pid_t done = 0;
        // waitpid() comes before the clock check, so a child that has already exited is still
        // judged by its status after the deadline.
        while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0) {
            kill_and_reap(child);
            all_ok = false;
        } else if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            all_ok = false;
        }
    }
    return all_ok;
}

bool kill_and_reap(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace wqx::sim::test
