// Host files on Windows: the library's fixed paths are paths of this system already;
// the streams are C streams over Win32 file handles.
#pragma once

#include "host/host.h"
#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

class WindowsFiles final : public Files {
public:
    explicit WindowsFiles(const Win32Api& api) : api_(api) {}
    std::string map_path(std::string_view fixed_path) override { return std::string(fixed_path); }
    // "rb", "rb+", "wb", "wb+"; nullptr for another mode or a file that cannot be opened.
    std::FILE* open(std::string_view path, const char* mode) override;

private:
    const Win32Api& api_;
};

}  // namespace wqx::host::windows_host
