// GetUnitNodes and GetDeviceMountPoints: this machine's nodes and mounts of a unit.
#include <cstring>
#include <string>

#include "host/linux/native_host.h"
#include "wqx/host.h"

namespace {

// False when the path does not fit the field.
template <std::size_t N>
bool PutPath(char (&field)[N], const std::string& path) {
    if (path.size() >= N) return false;
    std::memcpy(field, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

extern "C" {

WQX_API int GetUnitNodes(char letter, WqxUnitNodes* nodes) {
    if (nodes == nullptr) return 0;
    *nodes = WqxUnitNodes{};
    const auto found = wqx::host::native_unit_nodes(letter);
    if (!found) return 0;
    if (PutPath(nodes->Sg, found->sg) && PutPath(nodes->Block, found->block) && PutPath(nodes->Usb, found->usb))
        return 1;
    *nodes = WqxUnitNodes{};
    return 0;
}

WQX_API uint32_t GetDeviceMountPoints(char letter, char* list, uint32_t size) {
    std::string all;
    for (const std::string& point : wqx::host::native_device_mounts(letter)) all.append(point).push_back('\0');
    if (list != nullptr && all.size() <= size) std::memcpy(list, all.data(), all.size());
    return static_cast<uint32_t>(all.size());
}

}  // extern "C"
