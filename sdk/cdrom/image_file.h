// The image file on the host, read one piece at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace wqx::cdrom {

class ImageFile {
public:
    explicit ImageFile(const std::string& path);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // False when the file does not exist or its size cannot be taken.
    bool is_open() const { return file_ != nullptr; }
    std::uint64_t size() const { return size_; }
    // Exactly out.size() bytes from the current position; false on a short read.
    bool read(std::span<std::uint8_t> out);

private:
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
};

}  // namespace wqx::cdrom
