#include "sim/store/temp_file.h"

#include <atomic>
#include <string>
#include <utility>

namespace wqx::sim {

namespace {

constexpr std::string_view kTempTag = ".tmp.";
// A temporary younger than this is left alone even when unlocked: its owner may be
// between creating it and locking it.
constexpr std::chrono::seconds kStaleAge{30};

}  // namespace

// Threads share the pid, and a forked child restarts from its parent's count under a new
// pid, so pid and counter together are unique among living processes.
fs::path temp_path_for(const fs::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    const std::string name = "." + target.filename().string() + std::string(kTempTag) +
                             std::to_string(process_id()) + "." + std::to_string(counter++);
    return folder_of(target) / name;
}

bool is_temp_name(std::string_view file_name) {
    return file_name.starts_with('.') && file_name.find(kTempTag) != std::string_view::npos;
}

void remove_stale_temps(const fs::path& folder) { remove_abandoned(folder, is_temp_name, kStaleAge); }

TempFile::TempFile(fs::path target, fs::path path, FileHandle file)
    : target_(std::move(target)), path_(std::move(path)), file_(std::move(file)) {}

TempFile::TempFile(TempFile&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      file_(std::move(other.file_)),
      done_(std::exchange(other.done_, true)) {}

TempFile TempFile::create(const fs::path& target) {
    for (;;) {
        fs::path path = temp_path_for(target);
        FileHandle file = open_file(path, OpenMode::CreateNew);
        if (!file && last_error() == FsError::Exists) continue;  // left by an earlier process with our pid
        if (!file) throw_system_error(target, "cannot create a temporary file");
        if (lock_file(file, true) != LockResult::Locked) {
            remove_file(path);
            throw_system_error(target, "cannot lock a temporary file");
        }
        return TempFile(target, std::move(path), std::move(file));
    }
}

TempFile::~TempFile() {
    if (!done_) remove_file(path_);
}

void TempFile::sync() {
    if (!flush(file_)) throw_system_error(target_, "cannot sync");
}

void TempFile::finish(FolderSync folder) {
    done_ = true;
    file_.reset();
    if (folder == FolderSync::Now) sync_folder(folder_of(target_));
}

void TempFile::replace_target(FolderSync folder) {
    sync();
    if (!replace_file(path_, target_)) throw_system_error(target_, "cannot replace");
    finish(folder);
}

bool TempFile::create_target() {
    sync();
    if (!move_if_absent(path_, target_)) {
        if (last_error() == FsError::Exists) return false;
        throw_system_error(target_, "cannot create");
    }
    finish(FolderSync::Now);
    return true;
}

}  // namespace wqx::sim
