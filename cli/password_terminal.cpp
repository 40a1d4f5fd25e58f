// The password prompt on a POSIX terminal: echo off with termios while the line is
// typed, restored on every way out, signals included.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "errors.h"
#include "password.h"
#include "password_io.h"

namespace wqx::cli {

namespace {

// The terminal state to restore when a signal ends the process while echo is off.
// Written before the handlers are installed; the handlers only read it.
struct SavedTerminal {
    int fd = -1;
    termios modes{};
};
SavedTerminal saved_terminal;
std::atomic<bool> echo_off{false};

extern "C" void restore_and_reraise(int sig) {
    if (echo_off.load()) ::tcsetattr(saved_terminal.fd, TCSANOW, &saved_terminal.modes);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// Echo off for the guard's lifetime, restored on every way out, signals included.
class EchoOff {
public:
    EchoOff(int fd, const termios& modes) {
        saved_terminal = {fd, modes};
        for (int sig : kRestoringSignals) previous_[index(sig)] = std::signal(sig, restore_and_reraise);
        termios quiet = modes;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        echo_off.store(true);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        ::tcsetattr(saved_terminal.fd, TCSANOW, &saved_terminal.modes);
        echo_off.store(false);
        for (int sig : kRestoringSignals) std::signal(sig, previous_[index(sig)]);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    static std::size_t index(int sig) {
        std::size_t i = 0;
        while (kRestoringSignals[i] != sig) ++i;
        return i;
    }
    void (*previous_[std::size(kRestoringSignals)])(int) = {};
};

}  // namespace

PasswordReader PasswordReader::from_terminal(int fd) {
    const bool owns = fd < 0;
    if (owns) fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios modes{};
    if (fd < 0 || ::tcgetattr(fd, &modes) != 0) {
        if (owns && fd >= 0) ::close(fd);
        throw usage_error("no terminal to read the password from: pipe it in with --password-stdin");
    }
    return PasswordReader(nullptr, fd, owns);
}

PasswordReader::~PasswordReader() {
    if (owns_fd_) ::close(fd_);
}

Secret PasswordReader::read_terminal(std::string_view prompt) {
    termios modes{};
    if (::tcgetattr(fd_, &modes) != 0) throw usage_error("the terminal went away while reading the password");
    // The line end typed is not echoed: the next output starts on a line of its own,
    // also when the line is refused.
    struct NewLine {
        int fd;
        ~NewLine() { write_all(fd, "\n"); }
    } new_line{fd_};
    // Echo goes off before the prompt shows, so nothing typed after it is echoed.
    EchoOff guard(fd_, modes);
    write_all(fd_, prompt);
    return read_line(next_from_fd, &fd_);
}

}  // namespace wqx::cli
