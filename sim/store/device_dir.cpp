/*
 * Keeps one device's state in one folder: named blobs and JSON documents that are replaced whole,
 * a media image opened on first use, and a trace. Caller-chosen names pass through state_path,
 * which keeps them off the files the class manages itself. Writes create the folder on demand,
 * while reading a blob or document does not. Processes sharing the trace coordinate through a
 * change counter, which append_trace compares with the value it last saw.
 */
#include <algorithm>
#include <array>
#include <string>
#include <system_error>

#include "sim/store/store.h"

namespace wqx::sim {

namespace {

constexpr std::string_view kMedia = "media.img";
constexpr std::string_view kTrace = "trace.log";
constexpr std::string_view kOlderTrace = "trace.log.1";
constexpr std::string_view kLock = "device.lock";
constexpr std::string_view kCallerLock = "caller.lock";
constexpr std::string_view kGeneration = "device.gen";
// A file the class adds to the folder has to be listed here too, or write_blob could replace it
// under the same name.
constexpr std::array kOwnFiles{kMedia, kTrace, kOlderTrace, kLock, kCallerLock, kGeneration};

// A leading dot is kept for temporaries; a '/' would leave the folder and a NUL
// would cut the name short.
bool valid_state_name(std::string_view name) {
    // The explicit length 2 keeps the NUL in the search set; without it the view would end at the
    // slash. So "a/b" fails here, ".." fails on its dot and "trace.log" on the list.
    return !name.empty() && !name.starts_with('.') &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos &&
           std::find(kOwnFiles.begin(), kOwnFiles.end(), name) == kOwnFiles.end();
}

}  // namespace

DeviceDir::DeviceDir(fs::path dir)
    : dir_(std::move(dir)),
      generation_(dir_ / kGeneration),
      trace_(dir_ / kTrace),
      lock_(std::make_unique<FileLock::Cached>(dir_ / kLock, true)) {}

fs::path DeviceDir::state_path(std::string_view name) const {
    fs::path path = dir_ / name;
    if (!valid_state_name(name)) throw StoreError(path, "not a valid name for device state");
    return path;
}

void DeviceDir::ensure_dir() const {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) throw StoreError(dir_, "cannot create the device folder: " + ec.message());
}

FileLock DeviceDir::lock() const { return lock_->lock(); }

std::optional<FileLock> DeviceDir::try_hold() const {
    // try_lock does not create folders, unlike the cached lock behind lock(), so the folder has to
    // exist first.
    ensure_dir();
    return FileLock::try_lock(dir_ / kCallerLock);
}

std::optional<std::vector<std::uint8_t>> DeviceDir::read_blob(std::string_view name) const {
    return read_file(state_path(name));
}

void DeviceDir::write_blob(std::string_view name, std::span<const std::uint8_t> bytes) {
    // The name is checked first, so a bad one throws without creating the folder.
    const fs::path path = state_path(name);
    ensure_dir();
    write_file_atomic(path, bytes);
}

std::optional<nlohmann::json> DeviceDir::read_doc(std::string_view name) const { return read_json(state_path(name)); }

void DeviceDir::write_doc(std::string_view name, const nlohmann::json& doc, FolderSync sync) {
    const fs::path path = state_path(name);
    ensure_dir();
    write_json_atomic(path, doc, sync);
}

SparseImage& DeviceDir::media(std::uint64_t size_bytes, ImageOpen how) {
    if (!media_) {
        if (how == ImageOpen::CreateMissing) ensure_dir();
        media_ = std::make_unique<SparseImage>(dir_ / kMedia, size_bytes, how);
    }
    // The size is compared on each call, including those that find the image already open, where
    // `how` no longer matters. The reference returned belongs to this object.
    if (media_->size() != size_bytes)
        throw StoreError(media_->path(), "the image holds " + std::to_string(media_->size()) + " bytes, expected " +
                                             std::to_string(size_bytes));
    return *media_;
}

// Another process that rotated or cleared the trace moved the change counter.
void DeviceDir::append_trace(std::string_view line, std::uint64_t number) {
    const std::uint64_t generation = generation_.read();
    // Any difference counts, not just a larger value, and an unchanged counter spares the recheck.
    if (generation != trace_generation_) {
        trace_.recheck();
        trace_generation_ = generation;
    }
    if (trace_.append(line, number) <= kTraceKeepBytes) return;
    // Counter first: a process killed in between costs the others one needless check.
    trace_generation_ = generation_.bump();
    trace_.rotate();
}

std::vector<std::string> DeviceDir::read_trace() const { return trace_.read(); }

void DeviceDir::clear_trace() {
    trace_.clear();
    // Keeping the value of our own bump lets the next append_trace skip the recheck, unless
    // someone else has moved the counter since.
    trace_generation_ = generation_.bump();
}

}  // namespace wqx::sim
