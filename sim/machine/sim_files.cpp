#include "sim/machine/sim_files.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace wqx::sim {

namespace {

bool on_system_drive(std::string_view path) {
    return path.size() >= 2 && std::toupper(static_cast<unsigned char>(path[0])) == 'C' && path[1] == ':';
}

}  // namespace

std::string SimFiles::map_path(std::string_view fixed_path) {
    if (!on_system_drive(fixed_path)) return std::string(fixed_path);
    // Components only: "." and ".." are dropped, so no path leaves the drive's folder.
    std::filesystem::path mapped = system_drive_;
    std::size_t start = 2;
    while (start <= fixed_path.size()) {
        const std::size_t end = std::min(fixed_path.find_first_of("\\/", start), fixed_path.size());
        const std::string_view part = fixed_path.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") mapped /= std::string(part);
        start = end + 1;
    }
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
