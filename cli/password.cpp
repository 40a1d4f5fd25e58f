#include "password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <utility>

#include "errors.h"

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

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

CliError no_password() { return usage_error("no password given (the input ended before a line)"); }

// A character of a password line; false at its end (or when the source ends).
using NextChar = bool (*)(void* source, char& c);

// Reads one line into a Secret; the line end and a '\r' before it are not part of it.
Secret read_line(NextChar next, void* source) {
    Secret line;
    bool ended = false;
    for (char c = 0; next(source, c);) {
        if (c == '\n') {
            ended = true;
            break;
        }
        if (!line.push_back(c)) throw usage_error("the password line is longer than any password");
    }
    if (!ended && line.empty()) throw no_password();
    if (line.view().ends_with('\r')) line.pop_back();
    if (line.view().find('\0') != std::string_view::npos) throw usage_error("a password cannot hold a NUL byte");
    return line;
}

bool next_from_stream(void* source, char& c) { return static_cast<bool>(static_cast<std::istream*>(source)->get(c)); }

bool next_from_fd(void* source, char& c) { return ::read(*static_cast<int*>(source), &c, 1) == 1; }

}  // namespace

Secret::Secret() : data_(std::make_unique<char[]>(kMaxLength + 1)) {}

Secret::~Secret() { wipe(); }

Secret::Secret(Secret&& other) noexcept : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        wipe();
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool Secret::push_back(char c) {
    if (size_ == kMaxLength) return false;
    data_[size_++] = c;
    return true;
}

void Secret::pop_back() {
    if (size_ != 0) data_[--size_] = 0;
}

// Through a volatile pointer, so that the stores are not left out as dead.
void Secret::wipe() {
    if (!data_) return;
    volatile char* p = data_.get();
    for (std::size_t i = 0; i <= kMaxLength; ++i) p[i] = 0;
    size_ = 0;
}

PasswordReader::PasswordReader(std::istream* in, int fd, bool owns_fd) : in_(in), fd_(fd), owns_fd_(owns_fd) {}

PasswordReader PasswordReader::from_stream(std::istream& in) { return PasswordReader(&in, -1, false); }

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

PasswordReader PasswordReader::for_command(bool from_stdin) {
    return from_stdin ? from_stream(std::cin) : from_terminal();
}

PasswordReader::PasswordReader(PasswordReader&& other) noexcept
    : in_(other.in_), fd_(std::exchange(other.fd_, -1)), owns_fd_(std::exchange(other.owns_fd_, false)) {}

PasswordReader::~PasswordReader() {
    if (owns_fd_) ::close(fd_);
}

Secret PasswordReader::read(std::string_view prompt) { return in_ == nullptr ? read_terminal(prompt) : read_stream(); }

Secret PasswordReader::read_stream() { return read_line(next_from_stream, in_); }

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

Secret read_new_password(PasswordReader& reader, bool from_terminal) {
    Secret password = reader.read("New password: ");
    // Without echo a typing error would lock the security disk for good.
    if (from_terminal && reader.read("New password again: ") != password) {
        throw usage_error("the new passwords differ; nothing was changed");
    }
    return password;
}

void add_password_stdin_option(CLI::App& command, bool& from_stdin) {
    command.add_flag("--password-stdin", from_stdin,
                     "read the password from standard input, one line (old and new: two lines, old first)");
}

}  // namespace wqx::cli
