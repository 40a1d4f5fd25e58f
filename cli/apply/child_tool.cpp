#include "apply/child_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "errors.h"

extern char** environ;

namespace wqx::cli::apply {

namespace {

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw failed(std::string("cannot start a step: ") + std::strerror(errno));
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void close_write() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

// `path` is this program's own file, or a name looked up on PATH.
pid_t spawn(const std::string& path, const std::string& name, const std::vector<std::string>& args, Pipe& in,
            Pipe& out, Pipe& err) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(name.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    // Descriptors the other workers had open at the spawn (a device's hold among them) go
    // before the program is looked for on PATH, not at its start: a hold the child kept
    // until then would make that device's next command wait for it.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw failed("cannot start " + name + ": " + std::strerror(spawned));
    in.close_read();
    out.close_write();
    err.close_write();
    return pid;
}

void feed(Pipe& in, const std::string& input) {
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = ::write(in.write, input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the command stopped reading: it says why itself
        done += static_cast<std::size_t>(n);
    }
    in.close_write();
}

// Both streams to their end, whichever the command fills first.
void drain(Pipe& out, Pipe& err, ChildResult& result) {
    std::array<pollfd, 2> fds{pollfd{out.read, POLLIN, 0}, pollfd{err.read, POLLIN, 0}};
    std::array<std::string*, 2> into{&result.out, &result.err};
    char buffer[4096];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) into[i]->append(buffer, static_cast<std::size_t>(n));
            if (n == 0 || (n < 0 && errno != EINTR)) fds[i].fd = -1;
        }
    }
}

ChildResult run(const std::string& path, const std::string& name, const std::vector<std::string>& args,
               const std::string& input) {
    Pipe in, out, err;
    const pid_t pid = spawn(path, name, args, in, out, err);
    feed(in, input);
    ChildResult result;
    drain(out, err, result);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

nlohmann::json ChildResult::document() const {
    nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
    return doc.is_discarded() ? nlohmann::json() : doc;
}

std::string ChildResult::failure() const {
    const nlohmann::json doc = document();
    if (doc.is_object() && doc.contains("error") && doc["error"].is_string()) return doc["error"].get<std::string>();
    std::string text = err;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty()) return text;
    return "the command ended with status " + std::to_string(status);
}

ChildResult run_program(const std::string& program, const std::vector<std::string>& args) {
    return run(program, program, args, {});
}

}  // namespace wqx::cli::apply
