/*
 * Turns single system calls into whole operations, looping until a span is fully transferred.
 * Opening and transfers report failure through their result and errno, so throw_errno must come
 * before any other call that could change errno; fsync_dir follows that order itself.
 */
#include "sim/store/posix_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wqx::sim {

void throw_errno(const fs::path& file, const std::string& what) {
    // Copied first, since building the message may change errno.
    const int err = errno;
    throw StoreError(file, err == 0 ? what : what + ": " + std::strerror(err));
}

UniqueFd open_fd(const fs::path& file, int flags, unsigned mode) {
    int fd = -1;
    do {
        fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

bool pwrite_all(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // A zero return does not set errno; clearing it keeps a stale error out of throw_errno's
        // message.
        if (n == 0) errno = 0;
        if (n <= 0) return false;
        // After a short write of 3 of 8 bytes, the next pass writes the remaining 5 at offset + 3.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool pread_all(int fd, std::span<std::uint8_t> out, std::uint64_t offset) {
    while (!out.empty()) {
        const ssize_t n = ::pread(fd, out.data(), out.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = 0;
        if (n <= 0) return false;
        out = out.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool append_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = 0;
        if (n <= 0) return false;
        // Another process's append can land between two passes.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

fs::path folder_of(const fs::path& file) {
    fs::path folder = file.parent_path();
    // "a/b" gives "a"; "b" has an empty parent, which open(2) would reject.
    return folder.empty() ? fs::path(".") : folder;
}

void fsync_dir(const fs::path& folder) {
    const UniqueFd fd = open_fd(folder, O_RDONLY | O_DIRECTORY);
    if (!fd) throw_errno(folder, "cannot open folder");
    if (::fsync(fd.get()) != 0) throw_errno(folder, "cannot sync folder");
}

}  // namespace wqx::sim
