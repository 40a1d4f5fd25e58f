#include "password.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <utility>

#include "errors.h"
#include "inner_call.h"
#include "password_io.h"

namespace wqx::cli {

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        // In pieces that every system's write() takes.
        const auto piece = static_cast<unsigned>(std::min<std::size_t>(text.size(), 1u << 16));
        const ssize_t n = ::write(fd, text.data(), piece);
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

namespace {

CliError no_password() { return usage_error("no password given (the input ended before a line)"); }

}  // namespace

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

namespace {

bool next_from_stream(void* source, char& c) { return static_cast<bool>(static_cast<std::istream*>(source)->get(c)); }

}  // namespace

bool next_from_fd(void* source, char& c) { return ::read(*static_cast<int*>(source), &c, 1) == 1; }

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

PasswordReader PasswordReader::for_command(bool from_stdin) {
    if (from_stdin) return from_stream(command_input());
    // A command run inside the tool has no terminal of its own to ask on.
    if (InnerCall::current() != nullptr) throw usage_error("no terminal to read a password from: give --password-stdin");
    return from_terminal();
}

PasswordReader::PasswordReader(PasswordReader&& other) noexcept
    : in_(other.in_), fd_(std::exchange(other.fd_, -1)), owns_fd_(std::exchange(other.owns_fd_, false)) {}

Secret PasswordReader::read(std::string_view prompt) { return in_ == nullptr ? read_terminal(prompt) : read_stream(); }

Secret PasswordReader::read_stream() { return read_line(next_from_stream, in_); }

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
