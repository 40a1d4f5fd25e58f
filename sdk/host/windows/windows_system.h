// System on Windows: the version, the drive classification and the volume's file
// system, as the system reports them.
#pragma once

#include "host/host.h"
#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

class WindowsSystem final : public System {
public:
    explicit WindowsSystem(const Win32Api& api) : api_(api) {}
    OsVersion os_version() override;
    DriveType drive_type(char letter) override;
    bool volume_file_system(char letter, std::string& name) override;

private:
    const Win32Api& api_;
};

// "X:\"
std::string drive_root(char letter);

}  // namespace wqx::host::windows_host
