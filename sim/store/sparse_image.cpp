#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sim/store/file_system.h"
#include "sim/store/store.h"
#include "sim/store/temp_file.h"

namespace wqx::sim {

namespace {

// Built complete under a temporary name and linked into place, so another process
// never opens a half-made image, and an image that appeared meanwhile is kept.
void create_sparse(const fs::path& file, std::uint64_t size_bytes) {
    TempFile temp = TempFile::create(file);
    make_sparse(temp.handle());
    if (!set_size(temp.handle(), size_bytes)) throw_system_error(file, "cannot size the image");
    temp.create_target();
}

FileHandle open_or_create(const fs::path& file, std::uint64_t size_bytes, ImageOpen how) {
    FileHandle handle = open_file(file, OpenMode::ReadWrite);
    if (!handle && last_error() == FsError::NotFound && how == ImageOpen::Existing) throw StoreError(file, "missing");
    if (!handle && last_error() == FsError::NotFound) {
        create_sparse(file, size_bytes);
        handle = open_file(file, OpenMode::ReadWrite);
    }
    if (!handle) throw_system_error(file, "cannot open the image");
    return handle;
}

void check_size(const FileHandle& handle, const fs::path& file, std::uint64_t size_bytes) {
    FileInfo info;
    if (!file_info(handle, info)) throw_system_error(file, "cannot stat the image");
    if (!info.regular) throw StoreError(file, "the image is not a regular file");
    const std::uint64_t actual = info.size;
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

// Where the file system makes no holes: zeros are written over the pieces that do not
// read as zeros already, so a range that was never written (most of a large partition
// being cleared) costs reads only, and the file stays as small as the system keeps it.
bool write_zeros(const FileHandle& file, std::uint64_t offset, std::uint64_t length) {
    static const std::vector<std::uint8_t> zeros(1u << 20);
    std::vector<std::uint8_t> piece(std::min<std::uint64_t>(zeros.size(), length));
    for (std::uint64_t done = 0; done < length;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), length - done));
        const std::span<std::uint8_t> now(piece.data(), n);
        const bool clear = read_at(file, now, offset + done) && all_zero(now);
        if (!clear && !write_at(file, std::span(zeros.data(), n), offset + done)) return false;
        done += n;
    }
    return true;
}

}  // namespace

SparseImage::SparseImage(const fs::path& file, std::uint64_t size_bytes, ImageOpen how)
    : path_(file), size_(size_bytes) {
    if (size_bytes > max_file_size())
        throw StoreError(file, "image size " + std::to_string(size_bytes) + " is too large");
    FileHandle handle = open_or_create(file, size_bytes, how);
    check_size(handle, file, size_bytes);
    file_ = std::move(handle);
}

SparseImage::~SparseImage() = default;

bool SparseImage::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    // Written so that offset + length cannot overflow.
    if (offset > size_ || out.size() > size_ - offset) return false;
    return read_at(file_, out, offset);
}

// Whole units of zeros become holes, so a device cleared by writing zeros gives its
// space back; everything else is written as it is.
bool SparseImage::write(std::uint64_t offset, std::span<const std::uint8_t> in) {
    if (offset > size_ || in.size() > size_ - offset) return false;
    if (in.size() < kHoleUnit) return write_at(file_, in, offset);
    while (!in.empty()) {
        bool zero_run = false;
        const std::size_t n = run_length(offset, in, zero_run);
        if (!(zero_run ? zero(offset, n) : write_at(file_, in.first(n), offset))) return false;
        offset += n;
        in = in.subspan(n);
    }
    return true;
}

bool SparseImage::zero(std::uint64_t offset, std::uint64_t length) {
    if (offset > size_ || length > size_ - offset) return false;
    // A range the file system says is all hole reads as zeros already: punching it again
    // would cost the file system its work (and a journal entry) for nothing, and clearing
    // a large partition that was never written is mostly that.
    if (length == 0 || !may_hold_data(file_, offset, length)) return true;
    switch (punch_hole(file_, offset, length)) {
        case ZeroResult::Done: return true;
        case ZeroResult::NotSupported: return write_zeros(file_, offset, length);
        case ZeroResult::Failed: break;
    }
    return false;
}

std::uint64_t SparseImage::allocated_bytes() const { return sim::allocated_bytes(file_, path_); }

std::vector<ByteRange> SparseImage::data_ranges(std::uint64_t offset, std::uint64_t length) const {
    if (offset > size_ || length > size_ - offset) return {};
    return sim::data_ranges(file_, path_, offset, offset + length);
}

}  // namespace wqx::sim
