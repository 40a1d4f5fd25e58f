#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sim/store/posix_io.h"
#include "sim/store/store.h"
#include "sim/store/temp_file.h"

namespace wqx::sim {

namespace {

// Built complete under a temporary name and linked into place, so another process
// never opens a half-made image, and an image that appeared meanwhile is kept.
void create_sparse(const fs::path& file, std::uint64_t size_bytes) {
    TempFile temp = TempFile::create(file);
    if (::ftruncate(temp.fd(), static_cast<off_t>(size_bytes)) != 0) throw_errno(file, "cannot size the image");
    temp.create_target();
}

UniqueFd open_or_create(const fs::path& file, std::uint64_t size_bytes, ImageOpen how) {
    UniqueFd fd = open_fd(file, O_RDWR);
    if (!fd && errno == ENOENT && how == ImageOpen::Existing) throw StoreError(file, "missing");
    if (!fd && errno == ENOENT) {
        create_sparse(file, size_bytes);
        fd = open_fd(file, O_RDWR);
    }
    if (!fd) throw_errno(file, "cannot open the image");
    return fd;
}

void check_size(int fd, const fs::path& file, std::uint64_t size_bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw_errno(file, "cannot stat the image");
    if (!S_ISREG(st.st_mode)) throw StoreError(file, "the image is not a regular file");
    const auto actual = static_cast<std::uint64_t>(st.st_size);
    if (actual != size_bytes)
        throw StoreError(
            file, "the image holds " + std::to_string(actual) + " bytes, expected " + std::to_string(size_bytes));
}

// Zero runs are looked for in pieces of this size, aligned in the file: the unit in
// which a file system keeps a hole.
constexpr std::uint64_t kHoleUnit = 4096;

bool all_zero(std::span<const std::uint8_t> bytes) {
    return bytes.empty() || (bytes[0] == 0 && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

// The length of the run from the start of `in` (at file offset `offset`) that is all
// whole zero units (zero_run true) or holds no whole zero unit (zero_run false).
std::size_t run_length(std::uint64_t offset, std::span<const std::uint8_t> in, bool& zero_run) {
    std::size_t at = 0;
    bool first = true;
    while (at < in.size()) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(kHoleUnit - (offset + at) % kHoleUnit, in.size() - at));
        const bool zero = piece == kHoleUnit && all_zero(in.subspan(at, piece));
        if (first) zero_run = zero;
        if (!first && zero != zero_run) break;
        first = false;
        at += piece;
    }
    return at;
}

// Whether [offset, offset + length) may hold data: false only where the file system
// says it is all hole, which reads as zeros already. Punching such a range again would
// cost the file system its work (and a journal entry) for nothing: clearing a large
// partition that was never written is mostly that.
bool holds_data(int fd, std::uint64_t offset, std::uint64_t length) {
    const off_t data = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
    if (data < 0) return errno != ENXIO;  // ENXIO: no data from offset to the end
    return static_cast<std::uint64_t>(data) < offset + length;
}

}  // namespace

SparseImage::SparseImage(const fs::path& file, std::uint64_t size_bytes, ImageOpen how)
    : path_(file), size_(size_bytes) {
    if (size_bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        throw StoreError(file, "image size " + std::to_string(size_bytes) + " is too large");
    UniqueFd fd = open_or_create(file, size_bytes, how);
    check_size(fd.get(), file, size_bytes);
    fd_ = fd.release();
}

SparseImage::~SparseImage() {
    if (fd_ >= 0) ::close(fd_);
}

bool SparseImage::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    // Written so that offset + length cannot overflow.
    if (offset > size_ || out.size() > size_ - offset) return false;
    return pread_all(fd_, out, offset);
}

// Whole units of zeros become holes, so a device cleared by writing zeros gives its
// space back; everything else is written as it is.
bool SparseImage::write(std::uint64_t offset, std::span<const std::uint8_t> in) {
    if (offset > size_ || in.size() > size_ - offset) return false;
    if (in.size() < kHoleUnit) return pwrite_all(fd_, in, offset);
    while (!in.empty()) {
        bool zero_run = false;
        const std::size_t n = run_length(offset, in, zero_run);
        if (!(zero_run ? zero(offset, n) : pwrite_all(fd_, in.first(n), offset))) return false;
        offset += n;
        in = in.subspan(n);
    }
    return true;
}

bool SparseImage::zero(std::uint64_t offset, std::uint64_t length) {
    if (offset > size_ || length > size_ - offset) return false;
    if (length == 0 || !holds_data(fd_, offset, length)) return true;
    if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(length)) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
    static const std::vector<std::uint8_t> zeros(1u << 20);
    for (std::uint64_t done = 0; done < length;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), length - done));
        if (!pwrite_all(fd_, std::span(zeros.data(), n), offset + done)) return false;
        done += n;
    }
    return true;
}

std::uint64_t SparseImage::allocated_bytes() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw_errno(path_, "cannot stat the image");
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

std::vector<ByteRange> SparseImage::data_ranges(std::uint64_t offset, std::uint64_t length) const {
    if (offset > size_ || length > size_ - offset) return {};
    return sim::data_ranges(fd_, path_, offset, offset + length);
}

std::vector<ByteRange> data_ranges(int fd, const fs::path& file, std::uint64_t begin, std::uint64_t end) {
    std::vector<ByteRange> ranges;
    for (std::uint64_t at = begin; at < end;) {
        const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // nothing but holes from here
        if (data < 0) throw_errno(file, "cannot find the data");
        if (static_cast<std::uint64_t>(data) >= end) break;
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) throw_errno(file, "cannot find the data");
        const std::uint64_t stop = std::min(static_cast<std::uint64_t>(hole), end);
        ranges.push_back({static_cast<std::uint64_t>(data), stop - static_cast<std::uint64_t>(data)});
        at = stop;
    }
    return ranges;
}

}  // namespace wqx::sim
