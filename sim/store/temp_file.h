// Temporaries for atomic replacement and creation.
//
// A temporary lives next to its target as ".<target name>.tmp.<pid>.<n>": a leading dot
// and the ".tmp." tag, so no reader ever takes it for state (state names never start
// with a dot). Its owner holds a lock (lock_file) on it from creation to commit, so a temporary
// that can be locked, and is not brand new, was left by a killed process.
#pragma once

#include <string_view>

#include "sim/store/file_system.h"
#include "sim/store/store.h"

namespace wqx::sim {

class TempFile {
public:
    // Creates and locks a fresh temporary beside `target`.
    static TempFile create(const fs::path& target);
    // Removes the temporary unless it was committed.
    ~TempFile();
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;

    const FileHandle& handle() const { return file_; }
    const fs::path& path() const { return path_; }

    // fsync, then rename over the target and fsync the folder (or leave that to the caller).
    void replace_target(FolderSync folder = FolderSync::Now);
    // fsync, then move into the target's place only if the target does not exist yet
    // (false when it does: someone else created it first), and fsync the folder.
    bool create_target();

private:
    TempFile(fs::path target, fs::path path, FileHandle file);
    void sync();
    void finish(FolderSync folder);

    fs::path target_;
    fs::path path_;
    FileHandle file_;
    bool done_ = false;
};

bool is_temp_name(std::string_view file_name);

// A fresh temporary's name beside `target`.
fs::path temp_path_for(const fs::path& target);

// Best effort: unlinks the temporaries in `folder` that killed processes left behind.
void remove_stale_temps(const fs::path& folder);

}  // namespace wqx::sim
