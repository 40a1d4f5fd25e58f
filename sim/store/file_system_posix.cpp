// The store's file system on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

#include "sim/store/file_system_posix.h"
#include "sim/store/store.h"

namespace wqx::sim {

namespace {

// O_CLOEXEC keeps descriptors, and the locks that live with them, from leaking into programs this
// process starts. A failed open yields -1, which is kNone, so the handle comes back empty.
FileHandle open_retrying(const fs::path& file, int flags, mode_t permissions) {
    int fd = -1;
    do {
        fd = ::open(file.c_str(), flags | O_CLOEXEC, permissions);
    } while (fd < 0 && errno == EINTR);
    return FileHandle(fd);
}

int open_flags(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read: return O_RDONLY | O_NOFOLLOW;
        case OpenMode::ReadWrite: return O_RDWR | O_NOFOLLOW;
        case OpenMode::ReadWriteCreate: return O_RDWR | O_CREAT | O_NOFOLLOW;
        // O_EXCL makes a taken name fail with EEXIST, reported as FsError::Exists, instead of
        // opening the file already there.
        case OpenMode::CreateNew: return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        case OpenMode::AppendCreate: return O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW;
        case OpenMode::ReadUser: return O_RDONLY;
        case OpenMode::ReplaceUser: return O_WRONLY | O_CREAT | O_TRUNC;
    }
    return O_RDONLY | O_NOFOLLOW;
}

FileInfo info_of(const struct stat& st) {
    FileInfo info;
    // An inode number is unique only within its file system, so the device number has to be part
    // of the identity.
    info.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.links = static_cast<std::uint64_t>(st.st_nlink);
    info.regular = S_ISREG(st.st_mode);
    return info;
}

// A temporary of the sweep's, checked and locked: whether it may be removed.
bool is_abandoned(int dir_fd, const char* name, std::chrono::seconds age) {
    // O_NONBLOCK keeps the sweep from hanging on a FIFO with a matching name, which would
    // otherwise wait for a writer.
    const int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const FileHandle owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // With an age of 60, a file last written 59 seconds ago stays and one of 60 seconds goes on to
    // the lock check. A time in the future gives a negative difference and also stays.
    if (std::time(nullptr) - st.st_mtime < age.count()) return false;
    // A lock held elsewhere means the file is still in use, however old it is.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    // Unlink only the file that was checked, not one created meanwhile under its name.
    struct stat now {};
    return ::fstatat(dir_fd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == st.st_ino &&
           now.st_dev == st.st_dev;
}

}  // namespace

// close(2) must not be retried on EINTR on Linux: the descriptor is gone either way.
bool FileHandle::close() {
    if (native_ == kNone) return true;
    // The handle is emptied before the result is known, so a later close cannot hit a descriptor
    // number the system has since given to another file.
    return ::close(static_cast<int>(std::exchange(native_, kNone))) == 0;
}

FsError last_error() {
    // Meaningful only straight after a failure, because successful calls do not reset errno. Zero
    // is stored on purpose by the transfer functions below.
    switch (errno) {
        case 0: return FsError::None;
        case ENOENT: return FsError::NotFound;
        case EEXIST: return FsError::Exists;
        case EWOULDBLOCK: return FsError::Busy;
        case EOPNOTSUPP:
        case ENOSYS: return FsError::NotSupported;
        default: return FsError::Other;
    }
}

void throw_system_error(const fs::path& file, const std::string& what) {
    // Copied first, since building the message may itself change errno.
    const int err = errno;
    throw StoreError(file, err == 0 ? what : what + ": " + std::strerror(err));
}

// The bench's files are its owner's alone: a device's state holds its password. A
// symbolic link in a store file's place is refused (ELOOP), never followed out of the bench.
FileHandle open_file(const fs::path& file, OpenMode mode) {
    // The permissions apply only when the call creates the file, and the process's umask can
    // narrow them further.
    return open_retrying(file, open_flags(mode), mode == OpenMode::ReplaceUser ? 0644 : 0600);
}

bool write_at(const FileHandle& file, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    // Each pass drops what was written and moves the offset along: if 4 of 10 bytes land at offset
    // 100, the next call writes 6 at 104. An empty span succeeds without a system call.
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd_of(file), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = 0;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool read_at(const FileHandle& file, std::span<std::uint8_t> out, std::uint64_t offset) {
    while (!out.empty()) {
        const ssize_t n = ::pread(fd_of(file), out.data(), out.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // pread returns 0 at the end of the file without setting errno. Clearing it makes
        // last_error() say None rather than repeat an older failure. The bytes read before the end
        // are already in the caller's buffer.
        if (n == 0) errno = 0;
        if (n <= 0) return false;
        out = out.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

std::int64_t read_once_at(const FileHandle& file, std::span<std::uint8_t> out, std::uint64_t offset) {
    ssize_t n = 0;
    do {
        n = ::pread(fd_of(file), out.data(), out.size(), static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n;
}

// One write(2) on an O_APPEND descriptor (more only after a short write).
bool append(const FileHandle& file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // The kernel picks the end of the file for each write, so no offset is passed. After a
        // short write, another process's bytes may land before the rest, which is why callers'
        // data goes out in one call where possible.
        const ssize_t n = ::write(fd_of(file), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = 0;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

bool flush(const FileHandle& file) { return ::fsync(fd_of(file)) == 0; }

bool set_size(const FileHandle& file, std::uint64_t size) {
    // Growing the file adds bytes that read as zeros; shrinking it discards what lay beyond the
    // new end.
    return ::ftruncate(fd_of(file), static_cast<off_t>(size)) == 0;
}

bool end_offset(const FileHandle& file, std::uint64_t& end) {
    // This moves the descriptor's own position, which the other transfers do not depend on: they
    // pass an offset or rely on O_APPEND.
    const off_t at = ::lseek(fd_of(file), 0, SEEK_END);
    if (at < 0) return false;
    end = static_cast<std::uint64_t>(at);
    return true;
}

// off_t is signed, so sizes and offsets above this value would not survive the casts made in this
// file.
std::uint64_t max_file_size() { return static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()); }

bool file_info(const FileHandle& file, FileInfo& info) {
    struct stat st {};
    // On failure `info` keeps what the caller had in it.
    if (::fstat(fd_of(file), &st) != 0) return false;
    info = info_of(st);
    return true;
}

bool path_info(const fs::path& path, FileInfo& info, bool follow_links) {
    struct stat st {};
    // lstat describes the link itself, so `regular` is then false for a symbolic link even when
    // its target is a plain file.
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return false;
    info = info_of(st);
    return true;
}

// rename swaps the name in one step but works only within one file system, so both paths must be
// on the same one.
bool replace_file(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool move_if_absent(const fs::path& from, const fs::path& to) {
    // link refuses an existing name with EEXIST, where rename would silently replace it. Between
    // the two calls both names reach the same file, so a process killed there leaves a second link
    // and loses no data.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// unlink frees the name at once even while the file is open, so the aside name is not needed here.
bool remove_file(const fs::path& file, const AsideName&) { return ::unlink(file.c_str()) == 0; }

bool move_over(const fs::path& from, const fs::path& to, const AsideName&) { return replace_file(from, to); }

void sync_folder(const fs::path& folder) {
    // O_DIRECTORY turns anything but a folder into an error. The mode argument is ignored, since
    // nothing is created.
    const FileHandle fd = open_retrying(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0600);
    if (!fd) throw_system_error(folder, "cannot open folder");
    if (!flush(fd)) throw_system_error(folder, "cannot sync folder");
}

void remove_abandoned(const fs::path& folder, const std::function<bool(std::string_view)>& pick,
                      std::chrono::seconds age) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    // This descriptor belongs to `dir` and is closed by closedir, so it must not go into a
    // FileHandle. Names are resolved against it, which keeps the sweep in the folder that was
    // opened even if its path is renamed.
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        // The name test comes first because it costs no system call, so files of other names are
        // never opened.
        if (pick(entry->d_name) && is_abandoned(dir_fd, entry->d_name, age)) ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

LockResult lock_file(const FileHandle& file, bool wait) {
    int rc = 0;
    do {
        // A signal can interrupt a waiting flock, which then starts waiting again instead of
        // reporting a failure.
        rc = ::flock(fd_of(file), wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return LockResult::Locked;
    return errno == EWOULDBLOCK ? LockResult::Busy : LockResult::Failed;
}

// The lock belongs to the descriptor: closing it gives the lock back.
void unlock_and_close(FileHandle& file) { file.reset(); }

void* map_shared(const FileHandle& file, std::size_t bytes) {
    // The handle must be open for reading and writing, and touching a page wholly past the end of
    // the file raises SIGBUS. The mapping stays valid after the handle is closed.
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_of(file), 0);
    return mapped == MAP_FAILED ? nullptr : mapped;
}

// `bytes` has to be the length given to map_shared, or part of the mapping stays behind.
void unmap_shared(void* mapped, std::size_t bytes) { ::munmap(mapped, bytes); }

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

}  // namespace wqx::sim
