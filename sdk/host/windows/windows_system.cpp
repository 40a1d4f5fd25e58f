#include "host/windows/windows_system.h"

namespace wqx::host::windows_host {

std::string drive_root(char letter) { return std::string(1, letter) + ":\\"; }

OsVersion WindowsSystem::os_version() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!api_.GetVersionExA(&info)) return OsVersion{};
    return OsVersion{info.dwMajorVersion, info.dwMinorVersion};
}

DriveType WindowsSystem::drive_type(char letter) {
    const UINT type = api_.GetDriveTypeA(drive_root(letter).c_str());
    return type <= static_cast<UINT>(DriveType::RamDisk) ? static_cast<DriveType>(type) : DriveType::Unknown;
}

bool WindowsSystem::volume_file_system(char letter, std::string& name) {
    char file_system[MAX_PATH + 1] = {};
    if (!api_.GetVolumeInformationA(drive_root(letter).c_str(), nullptr, 0, nullptr, nullptr, nullptr, file_system,
                                    sizeof file_system))
        return false;
    name = file_system;
    return !name.empty();
}

}  // namespace wqx::host::windows_host
