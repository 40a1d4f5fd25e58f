#include "host/windows/windows_device_identity.h"

#include <cstddef>
#include <vector>

#include "host/windows/scsi_controls.h"
#include "host/windows/windows_volumes.h"

namespace wqx::host::windows_host {

namespace {

// The system's interface classes of disks and CD-ROM drives (GUID_DEVINTERFACE_DISK and
// GUID_DEVINTERFACE_CDROM), spelled out: the headers define them only for one unit.
constexpr GUID kDiskInterface = {0x53f56307, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
constexpr GUID kCdRomInterface = {0x53f56308, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};

// A storage stack deeper than this is not of this world: the walk to the bus stops.
constexpr int kMaxAncestors = 16;
constexpr ULONG kTextBytes = 1024;

// The storage number of a volume or a unit, read without access rights (no administrator
// needed, nothing kept from other programs).
std::optional<STORAGE_DEVICE_NUMBER> storage_number(const Win32Api& api, const char* path) {
    const HANDLE h = api.CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    STORAGE_DEVICE_NUMBER number{};
    DWORD returned = 0;
    const bool ok = api.DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                                        &returned, nullptr) != FALSE &&
                    returned >= sizeof number;
    api.CloseHandle(h);
    if (!ok) return std::nullopt;
    return number;
}

bool same_unit(const STORAGE_DEVICE_NUMBER& a, const STORAGE_DEVICE_NUMBER& b) {
    return a.DeviceType == b.DeviceType && a.DeviceNumber == b.DeviceNumber;
}

// The device node of the present unit of `guid`'s class whose storage number is `wanted`.
std::optional<DEVINST> unit_node(const Win32Api& api, const GUID& guid, const STORAGE_DEVICE_NUMBER& wanted) {
    const HDEVINFO set = api.SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<DEVINST> found;
    SP_DEVICE_INTERFACE_DATA unit{};
    unit.cbSize = sizeof unit;
    for (DWORD i = 0; !found && api.SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &unit); ++i) {
        std::vector<std::byte> storage(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) + kTextBytes);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
        detail->cbSize = sizeof *detail;
        SP_DEVINFO_DATA node{};
        node.cbSize = sizeof node;
        if (!api.SetupDiGetDeviceInterfaceDetailA(set, &unit, detail, static_cast<DWORD>(storage.size()), nullptr,
                                                  &node))
            continue;
        const auto number = storage_number(api, detail->DevicePath);
        if (number && same_unit(*number, wanted)) found = node.DevInst;
    }
    api.SetupDiDestroyDeviceInfoList(set);
    return found;
}

std::string instance_id(const Win32Api& api, DEVINST node) {
    char text[kTextBytes] = {};
    if (api.CM_Get_Device_IDA(node, text, sizeof text - 1, 0) != CR_SUCCESS) return {};
    return text;
}

bool on_usb_bus(const std::string& id) {
    return id.size() > 4 && (id[0] == 'U' || id[0] == 'u') && (id[1] == 'S' || id[1] == 's') &&
           (id[2] == 'B' || id[2] == 'b') && id[3] == '\\';
}

// A text property of a node (the first string of a list), empty when it has none.
std::string text_property(const Win32Api& api, DEVINST node, ULONG property) {
    char text[kTextBytes] = {};
    ULONG type = 0, size = sizeof text - 1;
    if (api.CM_Get_DevNode_Registry_PropertyA(node, property, &type, text, &size, 0) != CR_SUCCESS) return {};
    return text;
}

std::string port_of(const Win32Api& api, DEVINST node) {
    std::string port = text_property(api, node, CM_DRP_LOCATION_PATHS);
    return port.empty() ? text_property(api, node, CM_DRP_LOCATION_INFORMATION) : port;
}

}  // namespace

std::string UsbDevice::serial() const { return instance_id.substr(instance_id.rfind('\\') + 1); }

std::optional<UsbDevice> usb_device_of(const Win32Api& api, char letter) {
    const auto number = storage_number(api, volume_path(letter).c_str());
    if (!number) return std::nullopt;
    const GUID& guid = number->DeviceType == FILE_DEVICE_CD_ROM ? kCdRomInterface : kDiskInterface;
    std::optional<DEVINST> node = unit_node(api, guid, *number);
    for (int depth = 0; node && depth < kMaxAncestors; ++depth) {
        std::string id = instance_id(api, *node);
        if (on_usb_bus(id)) return UsbDevice{std::move(id), port_of(api, *node)};
        DEVINST parent = 0;
        node = api.CM_Get_Parent(&parent, *node, 0) == CR_SUCCESS ? std::optional<DEVINST>(parent) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace wqx::host::windows_host
