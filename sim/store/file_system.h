// The file system under the store: the few calls it makes of the system, each with a
// POSIX and a Win32 implementation (file_system_posix.cpp, file_system_win32.cpp).
//
// Offsets and sizes are 64-bit everywhere. Every file the store creates is readable and
// writable by its owner only (a device's state holds its password). The store's own
// files are opened without following a link in their place; a file of the user's (an
// image to import or export) is opened as the user named it.
//
// A call that fails returns false (or an empty handle) and leaves the cause where
// last_error() and throw_system_error() find it, as errno is left.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wqx::sim {

namespace fs = std::filesystem;

// A run of bytes of a file.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool operator==(const ByteRange&) const = default;
};

// An open file or folder, closed on destruction; move-only. A descriptor on POSIX, a
// HANDLE on Windows.
class FileHandle {
public:
    using Native = std::intptr_t;
    static constexpr Native kNone = -1;  // also INVALID_HANDLE_VALUE

    FileHandle() = default;
    explicit FileHandle(Native native) : native_(native) {}
    ~FileHandle() { reset(); }
    FileHandle(FileHandle&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            reset();
            native_ = std::exchange(other.native_, kNone);
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    Native native() const { return native_; }
    explicit operator bool() const { return native_ != kNone; }
    void reset() { static_cast<void>(close()); }
    // Closes the handle; false when the system reports a failure (the handle is gone either way).
    bool close();

private:
    Native native_ = kNone;
};

// Why the last call failed.
enum class FsError {
    None,          // no system error (a read that met the end of the file)
    NotFound,      // the file or a folder on its path is missing
    Exists,        // the name is taken
    Busy,          // a lock that someone else holds
    NotSupported,  // the file system cannot do it
    Other,
};
FsError last_error();
// StoreError for `file`: `what`, then the system's text of the last failure when there is one.
[[noreturn]] void throw_system_error(const fs::path& file, const std::string& what);

enum class OpenMode {
    Read,             // an existing file, to read
    ReadWrite,        // an existing file, to read and write
    ReadWriteCreate,  // the same, created when missing
    CreateNew,        // created to read and write; Exists when the name is taken
    AppendCreate,     // to read and to append (every write lands at the end); created when missing
    // A file of the user's: a link in its place is followed, and a new file gets the
    // system's default permissions.
    ReadUser,      // an existing file, to read
    ReplaceUser,   // created or emptied, to write
};
FileHandle open_file(const fs::path& file, OpenMode mode);

// The whole span at `offset`; false on failure, and on a read that meets the end of the
// file early (last_error() None then). Retried over interrupted and short transfers.
bool write_at(const FileHandle& file, std::span<const std::uint8_t> bytes, std::uint64_t offset);
bool read_at(const FileHandle& file, std::span<std::uint8_t> out, std::uint64_t offset);
// One read at `offset`: the bytes read (fewer at the end of the file), -1 on failure.
std::int64_t read_once_at(const FileHandle& file, std::span<std::uint8_t> out, std::uint64_t offset);
// Appends on a handle opened with AppendCreate.
bool append(const FileHandle& file, std::span<const std::uint8_t> bytes);
// The file's data and size on disk.
bool flush(const FileHandle& file);
bool set_size(const FileHandle& file, std::uint64_t size);
// Where the end of the file is now.
bool end_offset(const FileHandle& file, std::uint64_t& end);
// The largest size a file may have.
std::uint64_t max_file_size();

// Which file a name or handle reaches: equal for two names of one file.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId&) const = default;
    bool operator<(const FileId& other) const {
        return volume != other.volume ? volume < other.volume : index < other.index;
    }
};
struct FileInfo {
    FileId id;
    std::uint64_t size = 0;
    std::uint64_t links = 0;  // the names the file has (hard links)
    bool regular = false;     // a plain file: no folder, device or link
};
bool file_info(const FileHandle& file, FileInfo& info);
// Of the file a name reaches; with `follow_links` false, of a link itself.
bool path_info(const fs::path& path, FileInfo& info, bool follow_links = true);

// Renames `from` over `to` so that a reader finds the old file or the new, whole.
bool replace_file(const fs::path& from, const fs::path& to);
// Renames `from` to `to` only when `to` does not exist (Exists then); `from` is gone after.
bool move_if_absent(const fs::path& from, const fs::path& to);
// Removes `file`. Others that hold it open keep reading and writing it until they close
// it. With `aside`, its name is free at once: on Windows, where an open file's name stays
// taken until the last handle is closed, the file is first renamed to `aside()`, a name
// no reader looks for (asked for only there).
using AsideName = std::function<fs::path()>;
bool remove_file(const fs::path& file, const AsideName& aside = {});
// Renames `from` to `to`, dropping the file `to` was, even while others hold that one open
// (on Windows through remove_file(to, aside), so a reader may find no `to` for a moment).
bool move_over(const fs::path& from, const fs::path& to, const AsideName& aside);
// Makes the folder's entries (a creation, a rename) durable; StoreError on failure.
void sync_folder(const fs::path& folder);
// Best effort: removes the files of `folder` whose name `pick` takes, that were last
// written `age` or more ago and on which nobody holds a lock (see lock_file): the leavings
// of a process that died.
void remove_abandoned(const fs::path& folder, const std::function<bool(std::string_view)>& pick,
                      std::chrono::seconds age);

// An exclusive lock on the file of `file`, between processes and between handles of one
// process, given back when the handle is closed or its holder dies. Locked, Busy (held
// elsewhere, with wait false) or Failed.
enum class LockResult { Locked, Busy, Failed };
LockResult lock_file(const FileHandle& file, bool wait);
// Gives the lock back and closes the handle.
void unlock_and_close(FileHandle& file);

// A lock that costs no system call when nobody else holds it, for FileLock::Cached: on
// POSIX a robust mutex in the lock file's first page, on Windows a lock of the handle
// (only one thread uses it at a time). Dies with its holder.
class SharedLock {
public:
    // Takes over `file`, opened with ReadWriteCreate; StoreError naming `path`.
    static std::unique_ptr<SharedLock> open(FileHandle file, const fs::path& path);
    virtual ~SharedLock() = default;
    virtual void acquire() = 0;  // StoreError on failure
    virtual void release() = 0;
};

// `bytes` from the start of the file, shared with every process that maps it; nullptr on
// failure. The file must hold them.
void* map_shared(const FileHandle& file, std::size_t bytes);
void unmap_shared(void* mapped, std::size_t bytes);

// Sparse files. Where the file system has none, a file is dense: zeroing writes zeros and
// every span may hold data.
// Whether the volume of `path` (a file or a folder) keeps holes in files.
bool volume_makes_holes(const fs::path& path);
// Makes a new, empty file sparse where the file system can.
void make_sparse(const FileHandle& file);
enum class ZeroResult { Done, NotSupported, Failed };
// Makes [offset, offset + length) read as zeros by giving its space back.
ZeroResult punch_hole(const FileHandle& file, std::uint64_t offset, std::uint64_t length);
// False only where the file system says [offset, offset + length) is all hole.
bool may_hold_data(const FileHandle& file, std::uint64_t offset, std::uint64_t length);
// The runs of [begin, end) that may hold data; the whole span where the file system cannot
// tell. StoreError naming `path` when the file cannot be searched.
std::vector<ByteRange> data_ranges(const FileHandle& file, const fs::path& path, std::uint64_t begin,
                                   std::uint64_t end);
// Bytes the file occupies on disk; StoreError naming `path`.
std::uint64_t allocated_bytes(const FileHandle& file, const fs::path& path);

// The folder that holds `file` ("." for a bare name).
inline fs::path folder_of(const fs::path& file) {
    fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// This process's id, for names unique among living processes.
std::uint64_t process_id();

}  // namespace wqx::sim
