// The registry on Windows: keys opened, read and written with the advapi32 calls, each
// key closed before the call returns.
#pragma once

#include "host/host.h"
#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

class WindowsRegistry final : public Registry {
public:
    explicit WindowsRegistry(const Win32Api& api) : api_(api) {}
    bool key_exists(RegistryRoot root, std::string_view path) override;
    bool create_key(RegistryRoot root, std::string_view path) override;
    bool subkeys(RegistryRoot root, std::string_view path, std::vector<std::string>& names) override;
    bool read_string(RegistryRoot root, std::string_view path, std::string_view value, std::string& out) override;
    bool read_dword(RegistryRoot root, std::string_view path, std::string_view value, std::uint32_t& out) override;
    bool write_dword(RegistryRoot root, std::string_view path, std::string_view value, std::uint32_t data) override;
    bool delete_value(RegistryRoot root, std::string_view path, std::string_view value) override;

private:
    class Key;
    const Win32Api& api_;
};

HKEY root_key(RegistryRoot root);

}  // namespace wqx::host::windows_host
