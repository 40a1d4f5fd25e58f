#include "host/windows/windows_files.h"

#include <fcntl.h>
#include <io.h>

#include <cstring>

namespace wqx::host::windows_host {

namespace {

struct OpenMode {
    const char* mode;
    DWORD access;
    DWORD creation;
    int crt_flags;
};
constexpr OpenMode kModes[] = {
    {"rb", GENERIC_READ, OPEN_EXISTING, _O_RDONLY | _O_BINARY},
    {"rb+", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, _O_RDWR | _O_BINARY},
    {"wb", GENERIC_WRITE, CREATE_ALWAYS, _O_WRONLY | _O_BINARY},
    {"wb+", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, _O_RDWR | _O_BINARY},
};

}  // namespace

std::FILE* WindowsFiles::open(std::string_view path, const char* mode) {
    const OpenMode* m = nullptr;
    for (const OpenMode& candidate : kModes)
        if (std::strcmp(candidate.mode, mode) == 0) m = &candidate;
    if (m == nullptr) return nullptr;
    const HANDLE h = api_.CreateFileA(map_path(path).c_str(), m->access, FILE_SHARE_READ, nullptr, m->creation,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), m->crt_flags);
    if (fd < 0) {
        api_.CloseHandle(h);
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, mode);
    if (f == nullptr) _close(fd);  // closes the handle too
    return f;
}

}  // namespace wqx::host::windows_host
