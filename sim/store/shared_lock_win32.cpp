// FileLock::Cached's lock on Windows: a lock of the lock file's own handle, which the
// system gives back when its holder dies, so no page of shared memory is needed (and
// nothing of the lock is ever stored in the file). The threads of this process take
// turns through Cached's mutex.
#include "sim/store/file_system_win32.h"
#include "sim/store/store.h"

namespace wqx::sim {

namespace {

class HandleLock : public SharedLock {
public:
    HandleLock(FileHandle file, const fs::path& path) : file_(std::move(file)), path_(path) {}

    void acquire() override {
        if (lock_file(file_, true) != LockResult::Locked) throw_system_error(path_, "cannot lock");
    }

    void release() override { release_lock(file_); }

private:
    FileHandle file_;
    fs::path path_;
};

}  // namespace

std::unique_ptr<SharedLock> SharedLock::open(FileHandle file, const fs::path& path) {
    return std::make_unique<HandleLock>(std::move(file), path);
}

}  // namespace wqx::sim
