// The image file on the host, read ahead several pieces at a time and handed out one
// piece at a time from the bytes in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wqx::cdrom {

class ImageFile {
public:
    // Bytes asked of the file per read: a whole number of pieces, so that a piece never
    // spans two reads.
    static constexpr std::uint32_t kReadBytes = 256 * 1024;

    explicit ImageFile(const std::string& path);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // False when the file does not exist or its size cannot be taken.
    bool is_open() const { return file_ != nullptr; }
    std::uint64_t size() const { return size_; }
    // The next `file_bytes` bytes of the image, completed with zeros up to `send_bytes`
    // (at most 2,047 more, and only at the image's end); none when the file ends short
    // of them or cannot be read. The bytes stay valid until the next call.
    std::optional<std::span<std::uint8_t>> next(std::uint32_t file_bytes, std::uint32_t send_bytes);

private:
    void fill();

    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t unread_ = 0;  // bytes of the image the file has not been asked for
    std::vector<std::uint8_t> held_;
    std::size_t held_bytes_ = 0;  // of held_, what the last read gave
    std::size_t taken_ = 0;       // of those, what the pieces took
};

}  // namespace wqx::cdrom
