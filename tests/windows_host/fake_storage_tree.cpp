#include "fake_storage_tree.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace wqx::host::windows_host::testing {

namespace {

FakeStorage state;

// The handle of the n-th volume (by letter order) or unit path.
constexpr std::uintptr_t kHandleBase = 0x7001;

struct Opened {
    FakeUnit unit;
    bool found = false;
};

// The path of a unit's interface, as SetupAPI would give it.
std::string unit_path(DEVINST node) { return "\\\\?\\storage#unit#" + std::to_string(node); }

Opened open_path(LPCSTR path) {
    for (const auto& [letter, unit] : state.volumes)
        if (std::string("\\\\.\\") + letter + ':' == path) return {unit, true};
    for (const auto& [letter, unit] : state.volumes)
        if (unit_path(unit.node) == path) return {unit, true};
    return {};
}

// Handles name the unit: the base plus twice the node's number (kept odd).
HANDLE handle_of(const FakeUnit& unit) { return reinterpret_cast<HANDLE>(kHandleBase + 2 * unit.node); }
bool is_fake(HANDLE h) { return (reinterpret_cast<std::uintptr_t>(h) & 1) != 0; }
const FakeUnit* unit_of(HANDLE h) {
    for (const auto& [letter, unit] : state.volumes)
        if (handle_of(unit) == h) return &unit;
    return nullptr;
}

// The units of one interface class, in node order, each once.
std::map<DEVINST, FakeUnit> units_of(const GUID& guid) {
    const bool cdrom = guid.Data1 == 0x53f56308;
    std::map<DEVINST, FakeUnit> units;
    for (const auto& [letter, unit] : state.volumes)
        if ((unit.type == FILE_DEVICE_CD_ROM) == cdrom && state.unlisted.count(unit.node) == 0) units[unit.node] = unit;
    return units;
}

GUID listed;  // the class of the last list asked for
HDEVINFO const kSet = reinterpret_cast<HDEVINFO>(0x5E1);

HANDLE WINAPI create_file(LPCSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    const Opened opened = open_path(path);
    if (!opened.found) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return handle_of(opened.unit);
}

BOOL WINAPI io_control(HANDLE h, DWORD code, LPVOID, DWORD, LPVOID out, DWORD out_size, LPDWORD returned,
                       LPOVERLAPPED) {
    const FakeUnit* unit = unit_of(h);
    if (unit == nullptr || code != IOCTL_STORAGE_GET_DEVICE_NUMBER || out_size < sizeof(STORAGE_DEVICE_NUMBER)) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    auto* number = static_cast<STORAGE_DEVICE_NUMBER*>(out);
    *number = STORAGE_DEVICE_NUMBER{unit->type, unit->number, 0};
    *returned = sizeof *number;
    return TRUE;
}

BOOL WINAPI close_handle(HANDLE h) { return is_fake(h) ? TRUE : ::CloseHandle(h); }

HDEVINFO WINAPI class_devices(const GUID* guid, PCSTR, HWND, DWORD flags) {
    if (guid == nullptr || (flags & DIGCF_DEVICEINTERFACE) == 0) return INVALID_HANDLE_VALUE;
    listed = *guid;
    return kSet;
}

BOOL WINAPI enum_interfaces(HDEVINFO set, PSP_DEVINFO_DATA, const GUID*, DWORD index, PSP_DEVICE_INTERFACE_DATA data) {
    const auto units = units_of(listed);
    if (set != kSet || index >= units.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->Reserved = std::next(units.begin(), index)->first;
    return TRUE;
}

BOOL WINAPI interface_detail(HDEVINFO, PSP_DEVICE_INTERFACE_DATA data, PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail,
                             DWORD size, PDWORD, PSP_DEVINFO_DATA node) {
    const auto devinst = static_cast<DEVINST>(data->Reserved);
    const std::string path = unit_path(devinst);
    if (detail == nullptr || size < sizeof *detail + path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
    if (node != nullptr) node->DevInst = devinst;
    return TRUE;
}

BOOL WINAPI destroy_list(HDEVINFO set) { return set == kSet; }

CONFIGRET WINAPI device_id(DEVINST node, PSTR out, ULONG size, ULONG) {
    const auto it = state.nodes.find(node);
    if (it == state.nodes.end()) return CR_NO_SUCH_DEVNODE;
    std::snprintf(out, size, "%s", it->second.instance_id.c_str());
    return CR_SUCCESS;
}

CONFIGRET WINAPI parent(PDEVINST out, DEVINST node, ULONG) {
    const auto it = state.nodes.find(node);
    if (it == state.nodes.end() || it->second.parent == 0) return CR_NO_SUCH_DEVNODE;
    *out = it->second.parent;
    return CR_SUCCESS;
}

CONFIGRET WINAPI property(DEVINST node, ULONG which, PULONG, PVOID out, PULONG size, ULONG) {
    const auto it = state.nodes.find(node);
    if (it == state.nodes.end()) return CR_NO_SUCH_DEVNODE;
    const std::string& text = which == CM_DRP_LOCATION_PATHS          ? it->second.location_paths
                              : which == CM_DRP_LOCATION_INFORMATION ? it->second.location_information
                                                                     : std::string();
    if (text.empty()) return CR_NO_SUCH_VALUE;
    if (*size < text.size() + 2) return CR_BUFFER_SMALL;
    std::memcpy(out, text.c_str(), text.size() + 1);
    static_cast<char*>(out)[text.size() + 1] = '\0';  // a list of one string
    *size = static_cast<ULONG>(text.size() + 2);
    return CR_SUCCESS;
}

}  // namespace

FakeStorage& storage() { return state; }

void install_storage(Win32Api& api) {
    api.CreateFileA = create_file;
    api.DeviceIoControl = io_control;
    api.CloseHandle = close_handle;
    api.SetupDiGetClassDevsA = class_devices;
    api.SetupDiEnumDeviceInterfaces = enum_interfaces;
    api.SetupDiGetDeviceInterfaceDetailA = interface_detail;
    api.SetupDiDestroyDeviceInfoList = destroy_list;
    api.CM_Get_Device_IDA = device_id;
    api.CM_Get_Parent = parent;
    api.CM_Get_DevNode_Registry_PropertyA = property;
}

}  // namespace wqx::host::windows_host::testing
