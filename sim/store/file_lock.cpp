#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "sim/store/posix_io.h"
#include "sim/store/store.h"

namespace wqx::sim {

// flock belongs to the open file description, so a descriptor of our own per lock
// object makes two threads of one process exclude each other as two processes do.
FileLock::FileLock(const fs::path& lock_file) {
    UniqueFd fd = open_fd(lock_file, O_RDWR | O_CREAT);
    if (!fd) throw_errno(lock_file, "cannot open the lock file");
    int rc = 0;
    do {
        rc = ::flock(fd.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) throw_errno(lock_file, "cannot lock");
    fd_ = fd.release();
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

}  // namespace wqx::sim
