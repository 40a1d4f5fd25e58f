// GetUnitNodes and GetDeviceMountPoints on Windows: a unit is reached through its
// volume "\\.\X:"; a volume in use is refused by the volume lock, so no mount list is
// kept here.
#include <cstring>
#include <string>

#include "host/windows/win32_api.h"
#include "host/windows/windows_system.h"
#include "host/windows/windows_volumes.h"
#include "wqx/host.h"

extern "C" {

WQX_API int GetUnitNodes(char letter, WqxUnitNodes* nodes) {
    using namespace wqx::host::windows_host;
    if (nodes == nullptr) return 0;
    *nodes = WqxUnitNodes{};
    const UINT type = win32().GetDriveTypeA(drive_root(letter).c_str());
    if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) return 0;
    const std::string path = volume_path(letter);
    std::memcpy(nodes->Sg, path.c_str(), path.size() + 1);
    return 1;
}

WQX_API uint32_t GetDeviceMountPoints(char, char*, uint32_t) { return 0; }

WQX_API int UnmountDevice(char, char* reason, uint32_t size) {
    if (reason != nullptr && size != 0) reason[0] = '\0';
    return 1;
}

}  // extern "C"
