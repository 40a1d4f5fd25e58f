#include "host/windows/windows_plug_and_play.h"

#include <cstdio>
#include <set>

#include "host/windows/operator_notice.h"

namespace wqx::host::windows_host {

namespace {

// Deeper trees than this are not of this world; the walk stops there.
constexpr int kMaxDepth = 64;
constexpr ULONG kPropertyBytes = 1024;

// Splits a list of terminated strings that ends with an empty one.
std::vector<std::string> multi_string(const char* data, ULONG size) {
    std::vector<std::string> out;
    for (ULONG at = 0; at < size && data[at] != '\0';) {
        std::string s(data + at);
        at += static_cast<ULONG>(s.size()) + 1;
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

// A device information set holding one device, released when it goes.
class WindowsPlugAndPlay::DeviceSet {
public:
    DeviceSet(const Win32Api& api, std::string_view instance_id) : api_(api) {
        set_ = api.SetupDiCreateDeviceInfoList(nullptr, nullptr);
        if (set_ == INVALID_HANDLE_VALUE) return;
        data_.cbSize = sizeof data_;
        found_ = api.SetupDiOpenDeviceInfoA(set_, std::string(instance_id).c_str(), nullptr, 0, &data_) != FALSE;
    }
    ~DeviceSet() {
        if (set_ != INVALID_HANDLE_VALUE) api_.SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;
    explicit operator bool() const { return found_; }
    HDEVINFO set() const { return set_; }
    SP_DEVINFO_DATA* data() { return &data_; }

private:
    const Win32Api& api_;
    HDEVINFO set_ = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA data_{};
    bool found_ = false;
};

DeviceNode WindowsPlugAndPlay::describe(DEVINST node, std::uint32_t id, std::uint32_t parent) {
    DeviceNode d;
    d.id = id;
    d.parent = parent;
    char text[kPropertyBytes] = {};
    if (api_.CM_Get_Device_IDA(node, text, sizeof text - 1, 0) == CR_SUCCESS) d.instance_id = text;
    const auto property = [&](ULONG which) {
        ULONG type = 0, size = sizeof text - 2;
        text[0] = text[1] = '\0';
        if (api_.CM_Get_DevNode_Registry_PropertyA(node, which, &type, text, &size, 0) != CR_SUCCESS) size = 0;
        text[size] = text[size + 1] = '\0';
        return size;
    };
    d.hardware_ids = multi_string(text, property(CM_DRP_HARDWAREID));
    if (property(CM_DRP_DEVICEDESC)) d.description = text;
    if (property(CM_DRP_DRIVER)) d.driver = text;
    if (property(CM_DRP_CLASS)) d.class_name = text;
    return d;
}

void WindowsPlugAndPlay::walk(DEVINST node, std::uint32_t parent, int depth, std::vector<DeviceNode>& out) {
    const auto id = static_cast<std::uint32_t>(out.size());
    out.push_back(describe(node, id, parent));
    if (depth == kMaxDepth) return;
    DEVINST child = 0;
    for (CONFIGRET r = api_.CM_Get_Child(&child, node, 0); r == CR_SUCCESS; r = api_.CM_Get_Sibling(&child, child, 0))
        walk(child, id, depth + 1, out);
}

// Attached devices that are not present hang below the root: the tree has no place for
// them.
void WindowsPlugAndPlay::add_absent(std::vector<DeviceNode>& out) {
    const HDEVINFO set = api_.SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE) return;
    std::set<std::string> listed;
    for (const DeviceNode& d : out) listed.insert(d.instance_id);
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; api_.SetupDiEnumDeviceInfo(set, i, &data); ++i) {
        char id[kPropertyBytes] = {};
        DEVINST node = 0;
        if (!api_.SetupDiGetDeviceInstanceIdA(set, &data, id, sizeof id, nullptr) || listed.count(id) ||
            !locate(id, node, CM_LOCATE_DEVNODE_PHANTOM))
            continue;
        DeviceNode d = describe(node, static_cast<std::uint32_t>(out.size()), 0);
        d.present = false;
        out.push_back(std::move(d));
    }
    api_.SetupDiDestroyDeviceInfoList(set);
}

std::vector<DeviceNode> WindowsPlugAndPlay::devices(bool present_only) {
    std::vector<DeviceNode> out;
    DEVINST root = 0;
    if (api_.CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) return out;
    walk(root, 0, 0, out);
    if (!present_only) add_absent(out);
    return out;
}

bool WindowsPlugAndPlay::locate(std::string_view instance_id, DEVINST& node, ULONG flags) {
    std::string id(instance_id);
    return api_.CM_Locate_DevNodeA(&node, id.data(), flags) == CR_SUCCESS;
}

bool WindowsPlugAndPlay::change_state(std::string_view instance_id, DWORD state) {
    DeviceSet device(api_, instance_id);
    if (!device) return false;
    SP_PROPCHANGE_PARAMS params{};
    params.ClassInstallHeader.cbSize = sizeof params.ClassInstallHeader;
    params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    params.StateChange = state;
    params.Scope = DICS_FLAG_GLOBAL;
    return api_.SetupDiSetClassInstallParamsA(device.set(), device.data(), &params.ClassInstallHeader,
                                              sizeof params) &&
           api_.SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, device.set(), device.data());
}

bool WindowsPlugAndPlay::property_change(std::string_view instance_id) {
    return change_state(instance_id, DICS_DISABLE) && change_state(instance_id, DICS_ENABLE);
}

bool WindowsPlugAndPlay::request_eject(std::string_view instance_id) {
    DEVINST node = 0;
    if (!locate(instance_id, node)) return false;
    PNP_VETO_TYPE veto = PNP_VetoTypeUnknown;
    char vetoed_by[MAX_PATH] = {};
    if (api_.CM_Request_Device_EjectA(node, &veto, vetoed_by, sizeof vetoed_by, 0) != CR_SUCCESS) return false;
    if (vetoed_by[0] != '\0') {
        operator_notice(std::string("wqx: the safe removal was refused by ") + vetoed_by);
        return false;
    }
    return true;
}

bool WindowsPlugAndPlay::remove_device(std::string_view instance_id) {
    DeviceSet device(api_, instance_id);
    return device && api_.SetupDiRemoveDevice(device.set(), device.data());
}

bool WindowsPlugAndPlay::disable_and_remove_subtree(std::string_view instance_id) {
    DEVINST node = 0;
    return locate(instance_id, node) &&
           api_.CM_Query_And_Remove_SubTreeA(node, nullptr, nullptr, 0, CM_REMOVE_NO_RESTART) == CR_SUCCESS;
}

bool WindowsPlugAndPlay::rescan() {
    DEVINST root = 0;
    return api_.CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS &&
           api_.CM_Reenumerate_DevNode(root, 0) == CR_SUCCESS;
}

bool parse_guid(std::string_view text, GUID& guid) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return false;
    unsigned long d1 = 0;
    unsigned d2 = 0, d3 = 0, b[8] = {};
    char end = 0;
    const std::string s(text);
    if (std::sscanf(s.c_str(), "%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                    &b[4], &b[5], &b[6], &b[7], &end) != 11)
        return false;
    guid.Data1 = d1;
    guid.Data2 = static_cast<unsigned short>(d2);
    guid.Data3 = static_cast<unsigned short>(d3);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<unsigned char>(b[i]);
    return true;
}

Handle WindowsPlugAndPlay::register_notification(Window window, std::string_view interface_guid) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    if (!is_window(window) || !parse_guid(interface_guid, filter.dbcc_classguid)) return 0;
    return reinterpret_cast<Handle>(api_.RegisterDeviceNotificationA(reinterpret_cast<HWND>(window), &filter,
                                                                     DEVICE_NOTIFY_WINDOW_HANDLE));
}

void WindowsPlugAndPlay::unregister_notification(Handle registration) {
    if (registration != 0) api_.UnregisterDeviceNotification(reinterpret_cast<HDEVNOTIFY>(registration));
}

std::uint32_t WindowsPlugAndPlay::last_error() { return api_.GetLastError(); }

}  // namespace wqx::host::windows_host
