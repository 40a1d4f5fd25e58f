// GetUnitNodes, GetDeviceMountPoints and UnmountDevice: this machine's nodes and mounts
// of a unit.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/linux/native_host.h"
#include "host/text_field.h"
#include "wqx/host.h"

extern "C" {

// The result is all or nothing: if one of the three texts cannot be put in place, the whole
// structure is cleared again and 0 returned.
WQX_API int GetUnitNodes(char letter, WqxUnitNodes* nodes) {
    if (nodes == nullptr) return 0;
    *nodes = WqxUnitNodes{};
    const auto found = wqx::host::native_unit_nodes(letter);
    if (!found) return 0;
    if (wqx::host::put_text(nodes->Sg, found->sg) && wqx::host::put_text(nodes->Block, found->block) &&
        wqx::host::put_text(nodes->Usb, found->usb))
        return 1;
    *nodes = WqxUnitNodes{};
    return 0;
}

WQX_API uint32_t GetDeviceMountPoints(char letter, char* list, uint32_t size) {
    std::string all;
    for (const std::string& point : wqx::host::native_device_mounts(letter)) all.append(point).push_back('\0');
    // Nothing is written unless the whole list fits, but the needed size is returned either way:
    // "/a" and "/mnt" take 3 + 5 = 8 bytes. A first call with a null list asks for the size.
    if (list != nullptr && all.size() <= size) std::memcpy(list, all.data(), all.size());
    return static_cast<uint32_t>(all.size());
}

WQX_API int UnmountDevice(char letter, char* reason, uint32_t size) {
    const std::string why = wqx::host::native_unmount_device(letter);
    if (reason != nullptr && size != 0) {
        // One byte is kept for the terminator: with size 8, at most 7 bytes of the reason are
        // copied.
        const std::size_t n = std::min<std::size_t>(why.size(), size - 1);
        std::memcpy(reason, why.data(), n);
        reason[n] = '\0';
    }
    return why.empty() ? 1 : 0;
}

}  // extern "C"
