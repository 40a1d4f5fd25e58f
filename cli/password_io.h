// What the password readers of every system share: the line reader and the raw
// descriptor reads and writes.
#pragma once

#include <string_view>

#include "password.h"

namespace wqx::cli {

// A character of a password line; false at its end (or when the source ends).
using NextChar = bool (*)(void* source, char& c);

// Reads one line into a Secret; the line end and a '\r' before it are not part of it.
Secret read_line(NextChar next, void* source);
// NextChar over a file descriptor (`source` points to the int).
bool next_from_fd(void* source, char& c);
void write_all(int fd, std::string_view text);

}  // namespace wqx::cli
