#include "cdrom/image_file.h"

#include <algorithm>
#if !defined(_WIN32)
#include <fcntl.h>
#endif

#include "common/stream_size.h"
#include "host/host.h"

namespace wqx::cdrom {

namespace {

// Every read moves a whole block into held bytes of our own: a stream buffer would only
// copy it once more. The kernel is told the file is read from start to end, so it reads
// ahead further when the image is not in its cache.
void PrepareForSequentialReads(std::FILE* file) {
    std::setvbuf(file, nullptr, _IONBF, 0);
#if !defined(_WIN32)
    ::posix_fadvise(::fileno(file), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

}  // namespace

ImageFile::ImageFile(const std::string& path) {
    file_ = host::current().files().open(path, "rb");
    if (file_ == nullptr) return;
    PrepareForSequentialReads(file_);
    const std::optional<std::uint64_t> size = common::StreamSize(file_);
    if (!size) {
        std::fclose(file_);
        file_ = nullptr;
        return;
    }
    size_ = *size;
    unread_ = size_;
}

ImageFile::~ImageFile() {
    if (file_ != nullptr) std::fclose(file_);
}

// A read that gives less than it was asked for ends the file: the pieces it holds whole
// are still handed out, the first one it cuts short is not.
void ImageFile::fill() {
    if (held_.empty()) held_.resize(kReadBytes);
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(held_.size(), unread_));
    held_bytes_ = std::fread(held_.data(), 1, wanted, file_);
    unread_ = held_bytes_ == wanted ? unread_ - wanted : 0;
    taken_ = 0;
}

std::optional<std::span<std::uint8_t>> ImageFile::next(std::uint32_t file_bytes, std::uint32_t send_bytes) {
    if (file_ == nullptr || send_bytes < file_bytes) return std::nullopt;
    if (taken_ == held_bytes_ && unread_ != 0) fill();
    if (held_bytes_ - taken_ < file_bytes || held_.size() - taken_ < send_bytes) return std::nullopt;
    const std::span<std::uint8_t> piece = std::span(held_).subspan(taken_, send_bytes);
    std::fill(piece.begin() + file_bytes, piece.end(), std::uint8_t{0});
    taken_ += file_bytes;
    return piece;
}

}  // namespace wqx::cdrom
