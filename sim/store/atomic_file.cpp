// Whole-file state: atomic replacement and reading.
#include "sim/store/file_system.h"
#include "sim/store/store.h"
#include "sim/store/temp_file.h"

namespace wqx::sim {

StoreError::StoreError(const fs::path& file, const std::string& what)
    : std::runtime_error(file.string() + ": " + what), file_(file) {}

// Nothing touches the old file until replace_target, so a failed create or write throws while
// readers still find the previous content.
void write_file_atomic(const fs::path& file, std::span<const std::uint8_t> bytes, FolderSync sync) {
    remove_stale_temps(folder_of(file));
    TempFile temp = TempFile::create(file);
    if (!write_at(temp.handle(), bytes, 0)) throw_system_error(file, "cannot write");
    temp.replace_target(sync);
}

void write_json_atomic(const fs::path& file, const nlohmann::json& doc, FolderSync sync) {
    std::string text;
    try {
        // dump throws on a string that is not valid UTF-8. The whole text is built before any file
        // is touched, so such a document leaves the old file alone.
        text = doc.dump(2) + "\n";
    } catch (const nlohmann::json::exception& e) {
        throw StoreError(file, std::string("cannot encode the document: ") + e.what());
    }
    write_file_atomic(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, sync);
}

std::optional<std::vector<std::uint8_t>> read_file(const fs::path& file) {
    const FileHandle handle = open_file(file, OpenMode::Read);
    // Only a missing file or folder counts as absent. The cause is read at once, before another
    // system call can replace it.
    if (!handle && last_error() == FsError::NotFound) return std::nullopt;
    if (!handle) throw_system_error(file, "cannot open");
    FileInfo info;
    if (!file_info(handle, info)) throw_system_error(file, "cannot stat");
    // A folder can be opened for reading on POSIX, so the type is checked on the handle itself.
    if (!info.regular) throw StoreError(file, "not a regular file");
    // The file is replaced, never rewritten in place, so its size is final.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.size));
    if (!read_at(handle, bytes, 0)) throw_system_error(file, "cannot read");
    return bytes;
}

std::optional<nlohmann::json> read_json(const fs::path& file) {
    const auto bytes = read_file(file);
    if (!bytes) return std::nullopt;
    try {
        // An empty file is not an absent one: the parser rejects empty input, and the caller gets
        // a StoreError instead of nullopt.
        return nlohmann::json::parse(bytes->begin(), bytes->end());
    } catch (const nlohmann::json::parse_error& e) {
        throw StoreError(file, std::string("not valid JSON: ") + e.what());
    }
}

}  // namespace wqx::sim
