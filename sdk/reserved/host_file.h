// A host file that reserved-area files come from or go to, through the host's files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace wqx::reserved {

class HostFile {
public:
    // Opens an existing file for reading.
    static HostFile ForReading(const std::string& path);
    // Creates the file, truncating one that exists.
    static HostFile ForWriting(const std::string& path);
    ~HostFile();
    HostFile(HostFile&& other) noexcept;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    HostFile& operator=(HostFile&&) = delete;

    bool is_open() const { return file_ != nullptr; }
    // The file's size in bytes; none when it cannot be taken or does not fit 32 bits.
    std::optional<std::uint32_t> size();
    // Up to out.size() bytes; the count read.
    std::size_t read(std::span<std::uint8_t> out);
    // A piece of sectors: up to `limit` bytes of the file at its start, zeros after them
    // to its end; the count read.
    std::size_t read_piece(std::span<std::uint8_t> piece, std::size_t limit);
    bool write(std::span<const std::uint8_t> bytes);
    // Flushes and closes; false when the data did not all reach the file.
    bool close();

private:
    explicit HostFile(std::FILE* file) : file_(file) {}
    std::FILE* file_ = nullptr;
};

}  // namespace wqx::reserved
