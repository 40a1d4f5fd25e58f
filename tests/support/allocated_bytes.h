// The room a file takes on its volume, to tell a sparse file from a dense one.
#pragma once

#include <cstdint>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace wqx::testsupport {

// Bytes of the volume the file holds; all ones when it cannot be asked.
inline std::uint64_t AllocatedBytes(const std::filesystem::path& file) {
#if defined(_WIN32)
    const HANDLE h = ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ~0ull;
    FILE_STANDARD_INFO info{};
    const bool known = ::GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) != 0;
    ::CloseHandle(h);
    return known ? static_cast<std::uint64_t>(info.AllocationSize.QuadPart) : ~0ull;
#else
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : ~0ull;
#endif
}

}  // namespace wqx::testsupport
