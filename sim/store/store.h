// The bench directory: files that hold a virtual bench's state on disk.
//
// Layout of a bench directory:
//   bench.json           the simulated machine: system family, devices, letters (BenchDir::update)
//   bench.lock           an exclusive lock (flock, LockFileEx): serialises changes of bench.json
//   bench.gen            8-byte change counter of bench.json, cheap to poll
//   devices/<id>/        one folder per device (DeviceDir)
//
// A device folder holds its named state files (blobs and documents, the name is the
// file name), media.img, trace.log (and its older segment trace.log.1), device.lock (a
// lock shared in memory, see FileLock::Cached), caller.lock (a FileLock: one caller's whole
// run) and device.gen.
//
// Small state is replaced atomically (temporary file, fsync, rename), so a process
// killed at any instant leaves files that load. Large areas are sparse files.
// Every failure is a StoreError that names the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/store/file_system.h"
#include "sim/store/trace_log.h"

namespace wqx::sim {

class StoreError : public std::runtime_error {
public:
    StoreError(const fs::path& file, const std::string& what);
    const fs::path& file() const { return file_; }

private:
    fs::path file_;
};

// Whether a replacement makes its rename durable (the folder's fsync) before it returns,
// or leaves that to the caller, who syncs the folder once it has let go of the lock that
// orders the writers: a crash before that sync leaves the old file, whole. Never: the
// rename goes to disk with the system's own write-back, for a state that a real device
// loses at a power loss anyway (its RAM): a crash leaves the old file or the new, whole.
enum class FolderSync { Now, ByCaller, Never };

// Writes `bytes` to `file` so that readers see either the old or the new content.
void write_file_atomic(const fs::path& file, std::span<const std::uint8_t> bytes,
                       FolderSync sync = FolderSync::Now);
void write_json_atomic(const fs::path& file, const nlohmann::json& doc, FolderSync sync = FolderSync::Now);
// nullopt when the file does not exist; StoreError when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_file(const fs::path& file);
// nullopt when the file does not exist; StoreError naming the file when it is not valid JSON.
std::optional<nlohmann::json> read_json(const fs::path& file);

// An exclusive lock on a file (flock; LockFileEx on Windows). Held until destroyed.
// Safe between processes and between threads of one process (each lock opens its own
// descriptor). Not recursive: a second lock of the same file in one thread waits forever.
class FileLock {
public:
    explicit FileLock(const fs::path& lock_file);
    // The lock when nobody holds it now, else nullopt; StoreError when the file cannot
    // be opened.
    static std::optional<FileLock> try_lock(const fs::path& lock_file);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;

    // A lock that costs no system call when nobody else holds it. On POSIX a
    // process-shared, robust mutex kept in the lock file's first page, which every
    // process maps. The first process to map the file sets the mutex up (under flock, so
    // two never do it at once). When a holder dies, the kernel releases the mutex and the
    // next locker takes it over, as a dead holder's flock is released. The page names the
    // boot and the file it was set up for, so a lock file that reached the disk held (the
    // machine went down during a command) or was copied held starts free. Threads of this
    // process exclude each other through the mutex too; a forked child shares the page.
    // The processes that share a bench see one another's thread ids, so they run in one
    // PID namespace (one system or container). On Windows a lock of the file's own
    // handle (LockFileEx), which dies with its holder and is never stored in the file,
    // behind the mutex of this process.
    class Cached {
    public:
        // With `create_folder`, the folder of the lock file is created when missing
        // at the first lock (later locks reuse the descriptor and check nothing).
        explicit Cached(fs::path lock_file, bool create_folder = false);
        ~Cached();
        Cached(const Cached&) = delete;
        Cached& operator=(const Cached&) = delete;
        FileLock lock();

    private:
        FileHandle open_file() const;

        fs::path file_;
        bool create_folder_ = false;
        std::mutex mutex_;
        std::unique_ptr<SharedLock> shared_;
    };

private:
    FileLock(SharedLock* shared, std::unique_lock<std::mutex> guard);
    explicit FileLock(FileHandle file) : file_(std::move(file)) {}
    FileHandle file_;
    SharedLock* shared_ = nullptr;  // the lock of a Cached lock
    std::unique_lock<std::mutex> guard_;
};

// A change counter in an 8-byte little-endian file; bump() must be called with the
// owner's lock held. The file is mapped once it holds its 8 bytes, so reading and
// bumping cost no system call: every process maps the same page of the page cache.
class Generation {
public:
    explicit Generation(fs::path file);
    std::uint64_t read() const;
    std::uint64_t bump();

private:
    // The counter's descriptor and mapping, made once and kept (the file is never
    // replaced or shortened). Once mapped, a read takes no lock: it is asked for on
    // every command.
    struct Descriptor {
        std::mutex mutex;
        FileHandle file;
        std::atomic<std::uint64_t*> mapped{nullptr};
        ~Descriptor();
    };
    // nullptr when the file does not exist yet and !create
    const FileHandle* descriptor(bool create) const;
    void map(const FileHandle& file) const;  // maps the counter when the file holds it

    fs::path file_;
    std::unique_ptr<Descriptor> descriptor_ = std::make_unique<Descriptor>();
};

// The runs of an open file that may hold data: data_ranges() of file_system.h.

// Whether opening a missing image creates it.
enum class ImageOpen { CreateMissing, Existing };

// A sparse image of a fixed size, addressed by byte offset. Reads of never-written
// ranges return zeros. Thread-safe for disjoint ranges (positioned reads and writes).
class SparseImage {
public:
    // Opens `file`, creating it sparse with `size_bytes` when it does not exist (a
    // missing file is a StoreError with ImageOpen::Existing). A file of another size is
    // a StoreError (nothing is truncated).
    SparseImage(const fs::path& file, std::uint64_t size_bytes, ImageOpen how = ImageOpen::CreateMissing);
    ~SparseImage();
    SparseImage(const SparseImage&) = delete;
    SparseImage& operator=(const SparseImage&) = delete;

    std::uint64_t size() const { return size_; }
    // False when the range is outside the image or the system call fails.
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const;
    bool write(std::uint64_t offset, std::span<const std::uint8_t> in);
    // Makes `length` bytes from `offset` read as zeros, giving their space back where
    // the file system can (a hole), else by writing zeros.
    bool zero(std::uint64_t offset, std::uint64_t length);
    // Bytes the image really occupies on disk.
    std::uint64_t allocated_bytes() const;
    // The runs of [offset, offset + length) that may hold data; the rest reads as zeros.
    std::vector<ByteRange> data_ranges(std::uint64_t offset, std::uint64_t length) const;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    FileHandle file_;
    std::uint64_t size_ = 0;
};

// One device's folder: small named blobs, JSON documents, the media image, the
// command trace, its lock and change counter.
class DeviceDir {
public:
    explicit DeviceDir(fs::path dir);

    const fs::path& dir() const { return dir_; }
    // Serialises every command and state change on this device (between processes).
    // The first lock creates the folder when missing.
    FileLock lock() const;
    // One caller's hold of the device for its whole run, across processes (the commands
    // of the run still take lock() each): nullopt while another holds it.
    std::optional<FileLock> try_hold() const;
    // Bumped by whoever changes the device's stored state, under lock().
    Generation& generation() { return generation_; }

    // `name` is a plain file name that does not start with '.' and is none of the
    // folder's own files (media.img, trace.log, trace.log.1, device.lock, caller.lock, device.gen); any other
    // name is a StoreError. Writing creates the folder when missing.
    std::optional<std::vector<std::uint8_t>> read_blob(std::string_view name) const;
    void write_blob(std::string_view name, std::span<const std::uint8_t> bytes);
    std::optional<nlohmann::json> read_doc(std::string_view name) const;
    void write_doc(std::string_view name, const nlohmann::json& doc, FolderSync sync = FolderSync::Now);

    // The device's flash, "media.img", `size_bytes` long (created sparse when missing
    // and `how` allows it; another size is a StoreError).
    SparseImage& media(std::uint64_t size_bytes, ImageOpen how = ImageOpen::CreateMissing);

    // The command trace: one line per entry, appended under lock(). The trace keeps
    // at least the most recent `kTraceKeepBytes` of lines and at most about twice that:
    // once the current segment passes it, it becomes the older segment (replacing the
    // one before), so no append ever rewrites kept lines. A line must not hold a line
    // break.
    static constexpr std::uint64_t kTraceKeepBytes = 8u << 20;
    // `number` is the line's number in the device's shared count (0: none).
    void append_trace(std::string_view line, std::uint64_t number = 0);
    std::vector<std::string> read_trace() const;
    void clear_trace();

private:
    fs::path state_path(std::string_view name) const;
    void ensure_dir() const;

    fs::path dir_;
    Generation generation_;
    std::unique_ptr<SparseImage> media_;
    TraceLog trace_;
    std::uint64_t trace_generation_ = 0;  // the change counter when the trace was last checked
    std::unique_ptr<FileLock::Cached> lock_;
};

// The bench directory as a whole.
class BenchDir {
public:
    // Creates the directory and an empty bench.json (`initial`) when missing; an existing
    // bench is opened unchanged.
    static BenchDir create(const fs::path& dir, const nlohmann::json& initial);
    // The same with the document made under the bench lock, only when bench.json is
    // missing (it may look at what the directory already holds).
    static BenchDir create(const fs::path& dir, const std::function<nlohmann::json(const BenchDir&)>& initial);
    // The numbers of the folders in devices/, in ascending order.
    std::vector<std::uint32_t> device_folders() const;
    // Opens an existing bench; StoreError when it is missing or bench.json is corrupt.
    static BenchDir open(const fs::path& dir);
    // The same with the document it read and the generation read before it, so that the
    // opener need not read the document again.
    struct Opened;
    static Opened open_reading(const fs::path& dir);
    static bool exists(const fs::path& dir);
    // Why bench.json in `dir` cannot be looked for (a folder on its path that may not be
    // searched, a loop of links): "file: cause"; empty when it can, whether it is there
    // or not.
    static std::string access_problem(const fs::path& dir);

    const fs::path& dir() const { return dir_; }
    nlohmann::json read() const;
    // Runs `change` on bench.json under the bench lock; when it returns true the new
    // document is written atomically and the generation is bumped. The changes that
    // threads of this process ask for at the same time are written together (one read,
    // one write, one sync), each in the order it came and with its own outcome; each that
    // changed the document moves the generation by one.
    void update(const std::function<bool(nlohmann::json&)>& change);
    std::uint64_t generation() const { return generation_.read(); }

    fs::path device_path(std::uint32_t id) const;
    DeviceDir device(std::uint32_t id) const;

private:
    explicit BenchDir(fs::path dir);
    fs::path bench_file() const;
    fs::path lock_file() const;

    fs::path dir_;
    Generation generation_;
};

struct BenchDir::Opened {
    BenchDir dir;
    std::uint64_t generation = 0;
    nlohmann::json document;
};

}  // namespace wqx::sim
