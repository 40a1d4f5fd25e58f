/*
 * Provides exclusive file locks in two forms behind one movable guard. A plain lock opens its own
 * handle, and closing that handle gives the lock back. The cached form opens the file once and
 * reuses its SharedLock, with a mutex that admits one thread at a time. Its guards point into the
 * Cached object, which must therefore outlive them.
 */
#include <system_error>
#include <utility>

#include "sim/store/file_system.h"
#include "sim/store/store.h"

namespace wqx::sim {

namespace {

FileHandle open_lock_file(const fs::path& lock_file) {
    FileHandle file = open_file(lock_file, OpenMode::ReadWriteCreate);
    if (!file) throw_system_error(lock_file, "cannot open the lock file");
    return file;
}

}  // namespace

// The lock belongs to the open file, so a handle of our own per lock object makes two
// threads of one process exclude each other as two processes do.
FileLock::FileLock(const fs::path& lock_file) {
    FileHandle file = open_lock_file(lock_file);
    // The parameter hides the function of the same name, hence the sim:: prefix.
    if (sim::lock_file(file, true) != LockResult::Locked) throw_system_error(lock_file, "cannot lock");
    file_ = std::move(file);
}

std::optional<FileLock> FileLock::try_lock(const fs::path& lock_file) {
    FileHandle file = open_lock_file(lock_file);
    switch (sim::lock_file(file, false)) {
        case LockResult::Locked: return FileLock(std::move(file));
        case LockResult::Busy: return std::nullopt;
        case LockResult::Failed: break;
    }
    throw_system_error(lock_file, "cannot lock");
}

FileLock::FileLock(SharedLock* shared, std::unique_lock<std::mutex> guard)
    : shared_(shared), guard_(std::move(guard)) {}

FileLock::~FileLock() {
    // The mutex guard is a member, so it unlocks only after this body: no other thread can acquire
    // the SharedLock before it is released.
    if (shared_ != nullptr) shared_->release();
    if (file_) unlock_and_close(file_);
}

FileLock::FileLock(FileLock&& other) noexcept
    : file_(std::move(other.file_)), shared_(std::exchange(other.shared_, nullptr)), guard_(std::move(other.guard_)) {}

FileLock::Cached::Cached(fs::path lock_file, bool create_folder)
    : file_(std::move(lock_file)), create_folder_(create_folder) {}

FileLock::Cached::~Cached() = default;

FileHandle FileLock::Cached::open_file() const {
    FileHandle file = sim::open_file(file_, OpenMode::ReadWriteCreate);
    // The folder is created only after an open has failed for want of it, so the usual case costs
    // a single open.
    if (!file && last_error() == FsError::NotFound && create_folder_) {
        std::error_code ec;
        fs::create_directories(folder_of(file_), ec);
        if (ec) throw StoreError(folder_of(file_), "cannot create the folder: " + ec.message());
        file = sim::open_file(file_, OpenMode::ReadWriteCreate);
    }
    if (!file) throw_system_error(file_, "cannot open the lock file");
    return file;
}

FileLock FileLock::Cached::lock() {
    // Taken first because it also protects the creation of shared_. It is not recursive, so a
    // thread holding this lock must not ask for it again.
    std::unique_lock guard(mutex_);
    if (!shared_) shared_ = SharedLock::open(open_file(), file_);
    shared_->acquire();
    return FileLock(shared_.get(), std::move(guard));
}

}  // namespace wqx::sim
