#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include "sim/store/posix_io.h"
#include "sim/store/store.h"

namespace wqx::sim {

namespace {

// This process's id without a system call per lock: a forked child forgets its
// parent's and learns its own at its first lock.
long current_pid() {
    static std::atomic<long> pid{0};
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, [] { pid.store(0, std::memory_order_relaxed); });
        return true;
    }();
    (void)registered;
    long now = pid.load(std::memory_order_relaxed);
    if (now == 0) {
        now = static_cast<long>(::getpid());
        pid.store(now, std::memory_order_relaxed);
    }
    return now;
}

void lock_descriptor(int fd, const fs::path& lock_file) {
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) throw_errno(lock_file, "cannot lock");
}

}  // namespace

// flock belongs to the open file description, so a descriptor of our own per lock
// object makes two threads of one process exclude each other as two processes do.
FileLock::FileLock(const fs::path& lock_file) {
    UniqueFd fd = open_fd(lock_file, O_RDWR | O_CREAT);
    if (!fd) throw_errno(lock_file, "cannot open the lock file");
    lock_descriptor(fd.get(), lock_file);
    fd_ = fd.release();
}

FileLock::FileLock(int fd, std::unique_lock<std::mutex> guard) : fd_(fd), owns_fd_(false), guard_(std::move(guard)) {}

FileLock::~FileLock() {
    if (fd_ < 0) return;
    if (owns_fd_) {
        ::close(fd_);
    } else {
        ::flock(fd_, LOCK_UN);
    }
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owns_fd_(other.owns_fd_), guard_(std::move(other.guard_)) {}

FileLock::Cached::Cached(fs::path lock_file, bool create_folder)
    : file_(std::move(lock_file)), create_folder_(create_folder) {}

FileLock::Cached::~Cached() {
    if (fd_ >= 0) ::close(fd_);
}

FileLock FileLock::Cached::lock() {
    std::unique_lock guard(mutex_);
    const long pid = current_pid();
    if (fd_ >= 0 && owner_pid_ != pid) {
        // Inherited across fork: the open file description is shared with the parent,
        // whose flock would then not exclude us.
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) {
        UniqueFd fd = open_fd(file_, O_RDWR | O_CREAT | O_CLOEXEC);
        if (!fd && errno == ENOENT && create_folder_) {
            std::error_code ec;
            fs::create_directories(folder_of(file_), ec);
            if (ec) throw StoreError(folder_of(file_), "cannot create the folder: " + ec.message());
            fd = open_fd(file_, O_RDWR | O_CREAT | O_CLOEXEC);
        }
        if (!fd) throw_errno(file_, "cannot open the lock file");
        fd_ = fd.release();
        owner_pid_ = pid;
    }
    lock_descriptor(fd_, file_);
    return FileLock(fd_, std::move(guard));
}

}  // namespace wqx::sim
