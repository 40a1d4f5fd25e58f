// Sparse files on POSIX: holes made by fallocate, found with SEEK_DATA and SEEK_HOLE.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "sim/store/file_system_posix.h"

namespace wqx::sim {

// The file systems of a bench (ext4, xfs, btrfs, tmpfs) do; on one that does not,
// punch_hole() says NotSupported and zeros are written instead.
bool volume_makes_holes(const fs::path&) { return true; }

// A file that is sized and never written is all hole already.
void make_sparse(const FileHandle&) {}

ZeroResult punch_hole(const FileHandle& file, std::uint64_t offset, std::uint64_t length) {
    if (::fallocate(fd_of(file), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(length)) == 0)
        return ZeroResult::Done;
    return errno == EOPNOTSUPP || errno == ENOSYS ? ZeroResult::NotSupported : ZeroResult::Failed;
}

bool may_hold_data(const FileHandle& file, std::uint64_t offset, std::uint64_t length) {
    const off_t data = ::lseek(fd_of(file), static_cast<off_t>(offset), SEEK_DATA);
    if (data < 0) return errno != ENXIO;  // ENXIO: no data from offset to the end
    return static_cast<std::uint64_t>(data) < offset + length;
}

std::vector<ByteRange> data_ranges(const FileHandle& file, const fs::path& path, std::uint64_t begin,
                                   std::uint64_t end) {
    std::vector<ByteRange> ranges;
    for (std::uint64_t at = begin; at < end;) {
        const off_t data = ::lseek(fd_of(file), static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // nothing but holes from here
        if (data < 0) throw_system_error(path, "cannot find the data");
        if (static_cast<std::uint64_t>(data) >= end) break;
        const off_t hole = ::lseek(fd_of(file), data, SEEK_HOLE);
        if (hole < 0) throw_system_error(path, "cannot find the data");
        const std::uint64_t stop = std::min(static_cast<std::uint64_t>(hole), end);
        ranges.push_back({static_cast<std::uint64_t>(data), stop - static_cast<std::uint64_t>(data)});
        at = stop;
    }
    return ranges;
}

std::uint64_t allocated_bytes(const FileHandle& file, const fs::path& path) {
    struct stat st {};
    if (::fstat(fd_of(file), &st) != 0) throw_system_error(path, "cannot stat the image");
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

}  // namespace wqx::sim
