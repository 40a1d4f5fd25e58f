// Whole-file state: atomic replacement and reading.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "sim/store/posix_io.h"
#include "sim/store/store.h"
#include "sim/store/temp_file.h"

namespace wqx::sim {

StoreError::StoreError(const fs::path& file, const std::string& what)
    : std::runtime_error(file.string() + ": " + what), file_(file) {}

void write_file_atomic(const fs::path& file, std::span<const std::uint8_t> bytes, FolderSync sync) {
    remove_stale_temps(folder_of(file));
    TempFile temp = TempFile::create(file);
    if (!pwrite_all(temp.fd(), bytes, 0)) throw_errno(file, "cannot write");
    temp.replace_target(sync);
}

void write_json_atomic(const fs::path& file, const nlohmann::json& doc, FolderSync sync) {
    std::string text;
    try {
        text = doc.dump(2) + "\n";
    } catch (const nlohmann::json::exception& e) {
        throw StoreError(file, std::string("cannot encode the document: ") + e.what());
    }
    write_file_atomic(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, sync);
}

std::optional<std::vector<std::uint8_t>> read_file(const fs::path& file) {
    const UniqueFd fd = open_fd(file, O_RDONLY);
    if (!fd && errno == ENOENT) return std::nullopt;
    if (!fd) throw_errno(file, "cannot open");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw_errno(file, "cannot stat");
    if (!S_ISREG(st.st_mode)) throw StoreError(file, "not a regular file");
    // The file is replaced, never rewritten in place, so its size is final.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    if (!pread_all(fd.get(), bytes, 0)) throw_errno(file, "cannot read");
    return bytes;
}

std::optional<nlohmann::json> read_json(const fs::path& file) {
    const auto bytes = read_file(file);
    if (!bytes) return std::nullopt;
    try {
        return nlohmann::json::parse(bytes->begin(), bytes->end());
    } catch (const nlohmann::json::parse_error& e) {
        throw StoreError(file, std::string("not valid JSON: ") + e.what());
    }
}

}  // namespace wqx::sim
