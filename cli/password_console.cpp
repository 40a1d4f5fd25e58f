// The password prompt on a Windows console: echo off through the console mode while
// the line is typed, restored on every way out, Ctrl+C and Ctrl+Break included.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>

#include "errors.h"
#include "password.h"
#include "password_io.h"

namespace wqx::cli {

namespace {

// The console input and its mode to restore when a control event ends the process
// while echo is off. Written before the handler is installed; the handler only reads it.
HANDLE saved_input = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;
std::atomic<bool> echo_off{false};

BOOL WINAPI restore_console(DWORD) {
    if (echo_off.load()) SetConsoleMode(saved_input, saved_mode);
    return FALSE;  // the next handler (the default one) ends the process
}

class EchoOff {
public:
    EchoOff(HANDLE input, DWORD mode) {
        saved_input = input;
        saved_mode = mode;
        SetConsoleCtrlHandler(restore_console, TRUE);
        echo_off.store(true);
        SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    ~EchoOff() {
        SetConsoleMode(saved_input, saved_mode);
        echo_off.store(false);
        SetConsoleCtrlHandler(restore_console, FALSE);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

HANDLE console_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

CliError no_console() {
    return usage_error("no console to read the password from: pipe it in with --password-stdin");
}

}  // namespace

// The console's input ("CONIN$") unless `fd` names one.
PasswordReader PasswordReader::from_terminal(int fd) {
    const bool owns = fd < 0;
    if (owns) {
        const HANDLE h = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) throw no_console();
        fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            throw no_console();
        }
    }
    DWORD mode = 0;
    if (!GetConsoleMode(console_of(fd), &mode)) {
        if (owns) _close(fd);
        throw no_console();
    }
    return PasswordReader(nullptr, fd, owns);
}

PasswordReader::~PasswordReader() {
    if (owns_fd_) _close(fd_);
}

// The prompt goes to standard error: the console input has no output of its own.
Secret PasswordReader::read_terminal(std::string_view prompt) {
    const HANDLE input = console_of(fd_);
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode)) throw usage_error("the console went away while reading the password");
    struct NewLine {
        ~NewLine() { write_all(2, "\n"); }
    } new_line;
    EchoOff guard(input, mode);
    write_all(2, prompt);
    return read_line(next_from_fd, &fd_);
}

}  // namespace wqx::cli
