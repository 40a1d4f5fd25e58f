// FileLock::Cached's lock on POSIX: a process-shared, robust mutex kept in the lock
// file's first page, which every process maps.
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

#include "sim/store/file_system_posix.h"
#include "sim/store/store.h"

namespace wqx::sim {

namespace {

// Set when the page's mutex is ready; a page without it (a new file, or one whose
// creator died half-way) is set up again by the next process that maps it, as is a page
// of another boot or another file (see Page).
constexpr std::uint32_t kReady = 0x6B636F6C;  // "lock"
constexpr std::size_t kPageBytes = 4096;

// This boot of the system; empty where /proc does not tell.
const std::array<char, 40>& boot_id() {
    static const std::array<char, 40> id = [] {
        std::array<char, 40> text{};
        const FileHandle fd = open_file("/proc/sys/kernel/random/boot_id", OpenMode::Read);
        if (fd && ::read(fd_of(fd), text.data(), text.size() - 1) < 0) text.fill(0);
        return text;
    }();
    return id;
}

// The mutex with the boot and the file it was set up for: a page that reached the disk
// held (the machine went down during a command) or was copied with its file (a backup,
// `cp -r` of a bench) names another boot or another file, and nobody holds its mutex.
struct Page {
    pthread_mutex_t mutex;
    std::uint32_t ready;
    std::array<char, 40> boot;
    std::uint64_t device;
    std::uint64_t inode;
};

// The first process to map the file sets the mutex up (under flock, so two never do it
// at once). When a holder dies, the kernel releases the mutex and the next locker takes
// it over, as a dead holder's flock is released. Threads of this process exclude each
// other through the mutex too; a forked child shares the page.
class PageLock : public SharedLock {
public:
    PageLock(FileHandle file, const fs::path& path) : path_(path) { page_ = map_page(file); }
    ~PageLock() override { ::munmap(page_, kPageBytes); }

    void acquire() override {
        int rc = 0;
        do {
            rc = ::pthread_mutex_lock(&page_->mutex);
        } while (rc == EAGAIN || rc == EINTR);
        // The holder died: what it left is as a killed process leaves its files, which
        // every reader copes with.
        if (rc == EOWNERDEAD) rc = ::pthread_mutex_consistent(&page_->mutex);
        if (rc != 0) throw StoreError(path_, "cannot lock: " + std::generic_category().message(rc));
    }

    void release() override { ::pthread_mutex_unlock(&page_->mutex); }

private:
    // Maps the lock file's page, setting its mutex up when nobody has; flock keeps two
    // processes from doing that at once. The descriptor is not needed once mapped.
    Page* map_page(const FileHandle& file) {
        static_assert(sizeof(Page) <= kPageBytes);
        const int fd = fd_of(file);
        if (lock_file(file, true) != LockResult::Locked) throw_system_error(path_, "cannot lock");
        struct stat st {};
        if (::fstat(fd, &st) != 0) throw_system_error(path_, "cannot stat the lock file");
        if (st.st_size < static_cast<off_t>(kPageBytes) && ::ftruncate(fd, kPageBytes) != 0)
            throw_system_error(path_, "cannot size the lock file");
        void* mapped = ::mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) throw_system_error(path_, "cannot map the lock file");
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
                throw StoreError(path_, "cannot set up the lock: " + std::generic_category().message(rc));
            }
            page->boot = boot_id();
            page->device = device;
            page->inode = inode;
            ready.store(kReady, std::memory_order_release);
        }
        ::flock(fd, LOCK_UN);
        return page;
    }

    fs::path path_;
    Page* page_ = nullptr;
};

}  // namespace

std::unique_ptr<SharedLock> SharedLock::open(FileHandle file, const fs::path& path) {
    return std::make_unique<PageLock>(std::move(file), path);
}

}  // namespace wqx::sim
