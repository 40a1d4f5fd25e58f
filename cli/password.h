// Passwords for the commands that need one. They never come from the command line:
// either the terminal, with echo off, or one line each from standard input with
// --password-stdin (old password first where two are read). Nothing here prints one.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace wqx::cli {

class PasswordReader {
public:
    // One line of `in` per read(), without the line end; no prompt is written.
    static PasswordReader from_stream(std::istream& in);
    // The terminal `fd` (the controlling terminal when -1): the prompt on it, echo off
    // while the line is typed. A usage CliError when there is no terminal.
    static PasswordReader from_terminal(int fd = -1);
    // The terminal, or standard input with --password-stdin.
    static PasswordReader for_command(bool from_stdin);

    ~PasswordReader();
    PasswordReader(PasswordReader&&) noexcept;
    PasswordReader(const PasswordReader&) = delete;
    PasswordReader& operator=(const PasswordReader&) = delete;
    PasswordReader& operator=(PasswordReader&&) = delete;

    // A usage CliError when the input ends before a line.
    std::string read(std::string_view prompt);

private:
    PasswordReader(std::istream* in, int fd, bool owns_fd);
    std::string read_terminal(std::string_view prompt);

    std::istream* in_ = nullptr;
    int fd_ = -1;
    bool owns_fd_ = false;
};

// Adds --password-stdin to a command that reads passwords.
void add_password_stdin_option(CLI::App& command, bool& from_stdin);

}  // namespace wqx::cli
