#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include "sim/store/posix_io.h"
#include "sim/store/store.h"

namespace wqx::sim {

namespace {

void lock_descriptor(int fd, const fs::path& lock_file) {
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) throw_errno(lock_file, "cannot lock");
}

// Set when the page's mutex is ready; a page without it (a new file, or one whose
// creator died half-way) is set up again by the next process that maps it, as is a page
// of another boot or another file (see Page).
constexpr std::uint32_t kReady = 0x6B636F6C;  // "lock"
constexpr std::size_t kPageBytes = 4096;

// This boot of the system; empty where /proc does not tell.
const std::array<char, 40>& boot_id() {
    static const std::array<char, 40> id = [] {
        std::array<char, 40> text{};
        const UniqueFd fd = open_fd("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
        if (fd && ::read(fd.get(), text.data(), text.size() - 1) < 0) text.fill(0);
        return text;
    }();
    return id;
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

std::optional<FileLock> FileLock::try_lock(const fs::path& lock_file) {
    UniqueFd fd = open_fd(lock_file, O_RDWR | O_CREAT);
    if (!fd) throw_errno(lock_file, "cannot open the lock file");
    int rc = 0;
    do {
        rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return FileLock(fd.release());
    if (errno == EWOULDBLOCK) return std::nullopt;
    throw_errno(lock_file, "cannot lock");
}

FileLock::FileLock(void* shared, std::unique_lock<std::mutex> guard) : shared_(shared), guard_(std::move(guard)) {}

FileLock::~FileLock() {
    if (shared_ != nullptr) ::pthread_mutex_unlock(static_cast<pthread_mutex_t*>(shared_));
    if (fd_ >= 0) ::close(fd_);
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      shared_(std::exchange(other.shared_, nullptr)),
      guard_(std::move(other.guard_)) {}

// The mutex with the boot and the file it was set up for: a page that reached the disk
// held (the machine went down during a command) or was copied with its file (a backup,
// `cp -r` of a bench) names another boot or another file, and nobody holds its mutex.
struct FileLock::Cached::Page {
    pthread_mutex_t mutex;
    std::uint32_t ready;
    std::array<char, 40> boot;
    std::uint64_t device;
    std::uint64_t inode;
};

FileLock::Cached::Cached(fs::path lock_file, bool create_folder)
    : file_(std::move(lock_file)), create_folder_(create_folder) {}

FileLock::Cached::~Cached() {
    if (page_ != nullptr) ::munmap(page_, kPageBytes);
}

// Maps the lock file's page, setting its mutex up when nobody has; flock keeps two
// processes from doing that at once. The descriptor is not needed once mapped.
FileLock::Cached::Page* FileLock::Cached::map_page() {
    static_assert(sizeof(Page) <= kPageBytes);
    UniqueFd fd = open_fd(file_, O_RDWR | O_CREAT | O_CLOEXEC);
    if (!fd && errno == ENOENT && create_folder_) {
        std::error_code ec;
        fs::create_directories(folder_of(file_), ec);
        if (ec) throw StoreError(folder_of(file_), "cannot create the folder: " + ec.message());
        fd = open_fd(file_, O_RDWR | O_CREAT | O_CLOEXEC);
    }
    if (!fd) throw_errno(file_, "cannot open the lock file");
    lock_descriptor(fd.get(), file_);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw_errno(file_, "cannot stat the lock file");
    if (st.st_size < static_cast<off_t>(kPageBytes) && ::ftruncate(fd.get(), kPageBytes) != 0)
        throw_errno(file_, "cannot size the lock file");
    void* mapped = ::mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (mapped == MAP_FAILED) throw_errno(file_, "cannot map the lock file");
    auto* page = static_cast<Page*>(mapped);
    const std::atomic_ref ready(page->ready);
    const auto device = static_cast<std::uint64_t>(st.st_dev);
    const auto inode = static_cast<std::uint64_t>(st.st_ino);
    if (ready.load(std::memory_order_acquire) != kReady || page->boot != boot_id() || page->device != device ||
        page->inode != inode) {
        ready.store(0, std::memory_order_relaxed);
        pthread_mutexattr_t attr;
        ::pthread_mutexattr_init(&attr);
        ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        const int rc = ::pthread_mutex_init(&page->mutex, &attr);
        ::pthread_mutexattr_destroy(&attr);
        if (rc != 0) {
            ::munmap(mapped, kPageBytes);
            throw StoreError(file_, "cannot set up the lock: " + std::generic_category().message(rc));
        }
        page->boot = boot_id();
        page->device = device;
        page->inode = inode;
        ready.store(kReady, std::memory_order_release);
    }
    ::flock(fd.get(), LOCK_UN);
    return page;
}

FileLock FileLock::Cached::lock() {
    std::unique_lock guard(mutex_);
    if (page_ == nullptr) page_ = map_page();
    int rc = 0;
    do {
        rc = ::pthread_mutex_lock(&page_->mutex);
    } while (rc == EAGAIN || rc == EINTR);
    // The holder died: what it left is as a killed process leaves its files, which
    // every reader copes with.
    if (rc == EOWNERDEAD) rc = ::pthread_mutex_consistent(&page_->mutex);
    if (rc != 0) throw StoreError(file_, "cannot lock: " + std::generic_category().message(rc));
    return FileLock(&page_->mutex, std::move(guard));
}

}  // namespace wqx::sim
