// Passwords for the commands that need one. They never come from the command line:
// either the terminal, with echo off, or one line each from standard input with
// --password-stdin (old password first where two are read). Nothing here prints one,
// and the tool's own copy is wiped when it goes.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace wqx::cli {

// A typed password as the tool holds it: one buffer, allocated once and never moved
// while the line is read, wiped when the password goes. Never copied.
class Secret {
public:
    // The longest line taken as a password.
    static constexpr std::size_t kMaxLength = 4096;

    Secret();
    ~Secret();
    Secret(Secret&&) noexcept;
    Secret& operator=(Secret&&) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    // False when the password is already kMaxLength bytes long.
    bool push_back(char c);
    void pop_back();
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_.get(), size_}; }
    // Zero-terminated, for the library.
    const char* c_str() const { return data_.get(); }
    bool operator==(const Secret& other) const { return view() == other.view(); }

private:
    void wipe();

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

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

    // A usage CliError when the input ends before a line, when the line is longer than
    // Secret::kMaxLength or when it holds a NUL byte (the library would see the text
    // before it only).
    Secret read(std::string_view prompt);

private:
    PasswordReader(std::istream* in, int fd, bool owns_fd);
    Secret read_stream();
    Secret read_terminal(std::string_view prompt);

    std::istream* in_ = nullptr;
    int fd_ = -1;
    bool owns_fd_ = false;
};

// Adds --password-stdin to a command that reads passwords.
void add_password_stdin_option(CLI::App& command, bool& from_stdin);

// A new password; at a terminal (`from_terminal`) it is asked for twice, and two
// different answers are a usage error.
Secret read_new_password(PasswordReader& reader, bool from_terminal);

}  // namespace wqx::cli
