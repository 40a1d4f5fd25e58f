// The launch on Windows: a program started on the desktop always has it to show its
// window on.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <vector>

#include "launch.h"
#include "launch_system.h"

namespace wqx::console {

std::optional<std::string> DisplayProblem() { return std::nullopt; }

std::string ConsolePath() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return std::string(path.data(), length);
        path.resize(path.size() * 2);  // cut short: a longer path
    }
}

std::string ToolFileName() { return "wqxtool.exe"; }

bool IsProgram(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace wqx::console
