// A device's command trace: append-only files of lines.
//
// Every command appends a line, so an append is one seek and one write on a handle kept
// open. The trace is two segments: the current file and the older one beside it
// ("<name>.1"). Whichever process holds the device lock may rotate the segments (the
// current one replaces the older one) or remove both (clear); it then moves the
// device's change counter, and a process that sees the counter move checks its
// descriptor against the file now at the path before its next append.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sim/store/file_system.h"

namespace wqx::sim {

class TraceLog {
public:
    explicit TraceLog(std::filesystem::path file);

    // Appends `line` and a line break; returns the size of the current segment after it.
    // A line holding a line break is refused (it would read back as two entries). An
    // append starts on a line boundary: the tail of a write cut short (a process killed
    // or a full disk) stays a line of its own instead of swallowing the new one.
    // `number` is the line's number from the device's shared count (0: none); when it
    // follows this writer's last one, nobody wrote in between, so the end is known
    // without asking the file.
    std::uint64_t append(std::string_view line, std::uint64_t number = 0);
    // The next append checks that the descriptor still writes the file at the path.
    void recheck() { check_path_ = true; }
    // The complete lines, oldest first. A tail without its line break (a write cut
    // short) is not an entry.
    std::vector<std::string> read() const;
    void clear();
    // The current segment becomes the older one (the older one is dropped); the next
    // append starts a new segment.
    void rotate();

private:
    void open_writer();
    bool ends_with_line_break(std::uint64_t size) const;
    std::uint64_t end_of_file() const;

    std::filesystem::path file_;
    std::filesystem::path older_;
    FileHandle file_handle_;
    FileId id_;
    bool check_path_ = true;
    bool end_known_ = false;  // end_ is where this process's last complete append ended
    std::uint64_t end_ = 0;
    std::uint64_t last_number_ = 0;  // the number of that append
    std::string entry_;              // the bytes of one append: kept, so not allocated per line
};

}  // namespace wqx::sim
