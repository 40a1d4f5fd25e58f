#include "reserved/host_file.h"

#include <algorithm>
#include <limits>

#include "common/stream_size.h"
#include "host/host.h"

namespace wqx::reserved {

namespace {

// Files move a whole piece per call: a stream buffer of its own would only split every
// piece into two system calls (the rest of its buffer, then the remainder) and copy it.
std::FILE* Unbuffered(std::FILE* file) {
    if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

}  // namespace

HostFile HostFile::ForReading(const std::string& path) {
    return HostFile(path.empty() ? nullptr : Unbuffered(host::current().files().open(path, "rb")));
}

HostFile HostFile::ForWriting(const std::string& path) {
    return HostFile(path.empty() ? nullptr : Unbuffered(host::current().files().open(path, "wb+")));
}

HostFile::~HostFile() { close(); }

// Emptying the source keeps its destructor from closing the stream a second time.
HostFile::HostFile(HostFile&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }

std::optional<std::uint32_t> HostFile::size() {
    if (file_ == nullptr) return std::nullopt;
    const std::optional<std::uint64_t> end = common::StreamSize(file_);
    if (!end || *end > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*end);
}

std::size_t HostFile::read(std::span<std::uint8_t> out) {
    return file_ != nullptr ? std::fread(out.data(), 1, out.size(), file_) : 0;
}

std::size_t HostFile::read_piece(std::span<std::uint8_t> piece, std::size_t limit) {
    const std::size_t got = read(piece.first(std::min(limit, piece.size())));
    std::fill(piece.begin() + static_cast<std::ptrdiff_t>(got), piece.end(), std::uint8_t{0});
    return got;
}

bool HostFile::write(std::span<const std::uint8_t> bytes) {
    return file_ != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool HostFile::close() {
    if (file_ == nullptr) return false;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

}  // namespace wqx::reserved
