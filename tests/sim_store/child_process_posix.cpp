/*
 * Runs test bodies in forked copies of the test process and follows them through a pipe and their
 * exit status. Both spawn functions go through fork_running, which gives the parent the pid and
 * the pipe's read end. signal_ready in the child answers wait_ready in the parent; wait_all or
 * kill_and_reap then collects the child and resets its Child.
 */
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "child_process_system.h"

namespace wqx::sim::test {

namespace {

pid_t pid_of(const Child& child) { return static_cast<pid_t>(child.process); }

// In a forked child: the body's result as its exit status, with the pipe to the parent
// as its standard output.
Child fork_running(const std::function<int()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], STDOUT_FILENO);
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

void release(Child& child) {
    if (child.ready >= 0) ::close(static_cast<int>(child.ready));
    child = {};
}

}  // namespace

Args child_args(int argc, char** argv) { return Args(argv + 2, argv + argc); }

Child spawn(const Role& role, const Args& args) {
    return fork_running([&] { return run_body(role.name(), args); });
}

Child spawn_forked(const std::function<int()>& body) { return fork_running(body); }

void signal_ready() {
    if (::write(STDOUT_FILENO, "r", 1) != 1) ::_exit(97);
}

bool wait_ready(Child& child, std::chrono::seconds timeout) {
    pollfd ready{static_cast<int>(child.ready), POLLIN, 0};
    char byte = 0;
    // A child that dies without signalling also wakes poll, by hanging up the pipe; the read then
    // returns 0 and the result is false.
    return ::poll(&ready, 1, static_cast<int>(timeout.count() * 1000)) == 1 &&
           ::read(static_cast<int>(child.ready), &byte, 1) == 1;
}

bool wait_all(std::vector<Child>& children, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool all_ok = true;
    for (Child& child : children) {
        int status = 0;
        pid_t done = 0;
        // waitpid comes before the clock, so each child is looked at once even when earlier ones
        // used up the shared deadline.
        while ((done = ::waitpid(pid_of(child), &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0) {
            kill_and_reap(child);
            all_ok = false;
        } else if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            all_ok = false;
        }
        release(child);
    }
    return all_ok;
}

bool kill_and_reap(Child& child) {
    // Copied first, because release resets the Child.
    const pid_t pid = pid_of(child);
    release(child);
    ::kill(pid, SIGKILL);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    // A child that had already exited keeps its own status, which gives false here.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace wqx::sim::test
