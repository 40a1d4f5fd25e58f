/*
 * Opens a host file for binary reading, measures it by seeking to its end, then hands out its
 * bytes in order; a file that cannot be measured is closed at once and counts as not open.
 */
#include "cdrom/image_file.h"

#include "host/host.h"

namespace wqx::cdrom {

ImageFile::ImageFile(const std::string& path) {
    file_ = host::current().files().open(path, "rb");
    if (file_ == nullptr) return;
    const bool sized = std::fseek(file_, 0, SEEK_END) == 0;
    const long end = sized ? std::ftell(file_) : -1L;
    // The rewind matters as much as the size: the first read must start at byte 0.
    if (end < 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        std::fclose(file_);
        file_ = nullptr;
        return;
    }
    size_ = static_cast<std::uint64_t>(end);
}

ImageFile::~ImageFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool ImageFile::read(std::span<std::uint8_t> out) {
    if (file_ == nullptr) return false;
    return std::fread(out.data(), 1, out.size(), file_) == out.size();
}

}  // namespace wqx::cdrom
