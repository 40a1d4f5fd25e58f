#include "host/windows/windows_registry.h"

#include <string>

namespace wqx::host::windows_host {

HKEY root_key(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::CurrentUser:
        return HKEY_CURRENT_USER;
    case RegistryRoot::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case RegistryRoot::DynData:
        return HKEY_DYN_DATA;
    }
    return HKEY_CURRENT_USER;
}

// An open key, closed when it goes.
class WindowsRegistry::Key {
public:
    Key(const Win32Api& api, RegistryRoot root, std::string_view path, REGSAM access) : api_(api) {
        if (api.RegOpenKeyExA(root_key(root), std::string(path).c_str(), 0, access, &key_) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~Key() {
        if (key_) api_.RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    explicit operator bool() const { return key_ != nullptr; }
    HKEY get() const { return key_; }

private:
    const Win32Api& api_;
    HKEY key_ = nullptr;
};

bool WindowsRegistry::key_exists(RegistryRoot root, std::string_view path) {
    return static_cast<bool>(Key(api_, root, path, KEY_READ));
}

bool WindowsRegistry::create_key(RegistryRoot root, std::string_view path) {
    HKEY key = nullptr;
    if (api_.RegCreateKeyExA(root_key(root), std::string(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             nullptr) != ERROR_SUCCESS)
        return false;
    api_.RegCloseKey(key);
    return true;
}

bool WindowsRegistry::subkeys(RegistryRoot root, std::string_view path, std::vector<std::string>& names) {
    const Key key(api_, root, path, KEY_READ);
    if (!key) return false;
    names.clear();
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        const LONG status = api_.RegEnumKeyExA(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) return status == ERROR_NO_MORE_ITEMS;
        names.emplace_back(name, length);
    }
}

bool WindowsRegistry::read_string(RegistryRoot root, std::string_view path, std::string_view value,
                                  std::string& out) {
    const Key key(api_, root, path, KEY_READ);
    if (!key) return false;
    DWORD type = 0;
    char data[1024];
    DWORD size = sizeof data - 1;
    if (api_.RegQueryValueExA(key.get(), std::string(value).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data),
                              &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    data[size] = '\0';  // a stored string need not end with its terminator
    out = data;
    return true;
}

bool WindowsRegistry::read_dword(RegistryRoot root, std::string_view path, std::string_view value,
                                 std::uint32_t& out) {
    const Key key(api_, root, path, KEY_READ);
    if (!key) return false;
    DWORD type = 0, data = 0, size = sizeof data;
    if (api_.RegQueryValueExA(key.get(), std::string(value).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data),
                              &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return false;
    out = data;
    return true;
}

bool WindowsRegistry::write_dword(RegistryRoot root, std::string_view path, std::string_view value,
                                  std::uint32_t data) {
    const Key key(api_, root, path, KEY_SET_VALUE);
    const DWORD d = data;
    return key && api_.RegSetValueExA(key.get(), std::string(value).c_str(), 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&d), sizeof d) == ERROR_SUCCESS;
}

bool WindowsRegistry::delete_value(RegistryRoot root, std::string_view path, std::string_view value) {
    const Key key(api_, root, path, KEY_SET_VALUE);
    return key && api_.RegDeleteValueA(key.get(), std::string(value).c_str()) == ERROR_SUCCESS;
}

}  // namespace wqx::host::windows_host
