#include "sim/machine/sim_files.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace wqx::sim {

namespace {

bool on_c_drive(std::string_view path) {
    return path.size() >= 2 && std::toupper(static_cast<unsigned char>(path[0])) == 'C' && path[1] == ':';
}

// The names of a C: path, without "." and "..": no path leaves the drive's folder.
std::vector<std::string_view> drive_names(std::string_view path) {
    std::vector<std::string_view> names;
    std::size_t start = 2;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") names.push_back(part);
        start = end + 1;
    }
    return names;
}

// Whether a path is the simulated machine's. Elsewhere every C: path is: this machine
// has no drive letters. On Windows this machine's C: is the user's own, where the files
// a command names live: only a file in the root, where the library's fixed files are,
// is the simulated machine's.
bool on_system_drive(std::string_view path) {
    if (!on_c_drive(path)) return false;
#if defined(_WIN32)
    return drive_names(path).size() == 1;
#else
    return true;
#endif
}

}  // namespace

std::string SimFiles::map_path(std::string_view fixed_path) {
    if (!on_system_drive(fixed_path)) return std::string(fixed_path);
    std::filesystem::path mapped = system_drive_;
    for (const std::string_view name : drive_names(fixed_path)) mapped /= std::string(name);
    return mapped.string();
}

std::FILE* SimFiles::open(std::string_view path, const char* mode) {
    const std::string mapped = map_path(path);
    const bool writes = std::strpbrk(mode, "wa+") != nullptr;
    if (writes && on_system_drive(path)) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(mapped).parent_path(), ignored);
    } else if (writes && bench_.holds_file(mapped)) {
        errno = EPERM;
        return nullptr;
    }
    return std::fopen(mapped.c_str(), mode);
}

}  // namespace wqx::sim
