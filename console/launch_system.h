// What the launch needs of the system it runs on (launch_posix.cpp, launch_windows.cpp).
#pragma once

#include <filesystem>
#include <string>

namespace wqx::console {

// The tool's file name on this system ("wqxtool", "wqxtool.exe").
std::string ToolFileName();
// Whether `path` is a program this user may start.
bool IsProgram(const std::filesystem::path& path);

}  // namespace wqx::console
