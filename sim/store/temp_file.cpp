#include "sim/store/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>
#include <utility>

namespace wqx::sim {

namespace {

constexpr std::string_view kTempTag = ".tmp.";
// A temporary younger than this is left alone even when unlocked: its owner may be
// between creating it and locking it.
constexpr std::time_t kStaleSeconds = 30;

fs::path temp_path_for(const fs::path& target) {
    // Threads share the pid, and a forked child restarts from its parent's count
    // under a new pid, so pid and counter together are unique among living processes.
    static std::atomic<std::uint64_t> counter{0};
    const std::string name = "." + target.filename().string() + std::string(kTempTag) + std::to_string(::getpid()) +
                             "." + std::to_string(counter++);
    return folder_of(target) / name;
}

bool is_stale(int dir_fd, const char* name) {
    const int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const UniqueFd owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (std::time(nullptr) - st.st_mtime < kStaleSeconds) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    // Unlink only the file that was checked, not one created meanwhile under its name.
    struct stat now {};
    return ::fstatat(dir_fd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == st.st_ino &&
           now.st_dev == st.st_dev;
}

}  // namespace

bool is_temp_name(std::string_view file_name) {
    return file_name.starts_with('.') && file_name.find(kTempTag) != std::string_view::npos;
}

void remove_stale_temps(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (is_temp_name(entry->d_name) && is_stale(dir_fd, entry->d_name)) ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

TempFile::TempFile(fs::path target, fs::path path, UniqueFd fd)
    : target_(std::move(target)), path_(std::move(path)), fd_(std::move(fd)) {}

TempFile::TempFile(TempFile&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      fd_(std::move(other.fd_)),
      done_(std::exchange(other.done_, true)) {}

TempFile TempFile::create(const fs::path& target) {
    for (;;) {
        fs::path path = temp_path_for(target);
        UniqueFd fd = open_fd(path, O_RDWR | O_CREAT | O_EXCL);
        if (!fd && errno == EEXIST) continue;  // left by an earlier process with our pid
        if (!fd) throw_errno(target, "cannot create a temporary file");
        if (::flock(fd.get(), LOCK_EX) != 0) {
            ::unlink(path.c_str());
            throw_errno(target, "cannot lock a temporary file");
        }
        return TempFile(target, std::move(path), std::move(fd));
    }
}

TempFile::~TempFile() {
    if (!done_) ::unlink(path_.c_str());
}

void TempFile::sync() {
    if (::fsync(fd_.get()) != 0) throw_errno(target_, "cannot sync");
}

void TempFile::finish(FolderSync folder) {
    done_ = true;
    fd_.reset();
    if (folder == FolderSync::Now) fsync_dir(folder_of(target_));
}

void TempFile::replace_target(FolderSync folder) {
    sync();
    if (::rename(path_.c_str(), target_.c_str()) != 0) throw_errno(target_, "cannot replace");
    finish(folder);
}

bool TempFile::create_target() {
    sync();
    if (::link(path_.c_str(), target_.c_str()) != 0) {
        if (errno == EEXIST) return false;
        throw_errno(target_, "cannot create");
    }
    ::unlink(path_.c_str());
    finish(FolderSync::Now);
    return true;
}

}  // namespace wqx::sim
