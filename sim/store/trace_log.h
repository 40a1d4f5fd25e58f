// A device's command trace: an append-only file of lines.
//
// Every command appends a line, so an append is one write on a descriptor kept open.
// The file is replaced (trimmed) or removed (cleared) by whichever process holds the
// device lock; before each append the descriptor is checked against the file now at
// the path and reopened when that is another file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sim/store/unique_fd.h"

namespace wqx::sim {

class TraceLog {
public:
    explicit TraceLog(std::filesystem::path file);

    // Appends `line` and a line break; returns the size of the file after it.
    // A line holding a line break is refused (it would read back as two entries).
    std::uint64_t append(std::string_view line);
    // The complete lines, oldest first. A tail without its line break (a write cut
    // short) is not an entry.
    std::vector<std::string> read() const;
    void clear();
    // Atomically keeps only the newest lines, whole lines of at least `keep_bytes`.
    void keep_newest(std::uint64_t keep_bytes);

private:
    // The size of the file the descriptor writes to.
    std::uint64_t open_writer();

    std::filesystem::path file_;
    UniqueFd fd_;
    std::uint64_t dev_ = 0;
    std::uint64_t ino_ = 0;
};

}  // namespace wqx::sim
