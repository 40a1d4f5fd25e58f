// Settings on Windows: the process environment.
#pragma once

#include "host/host.h"
#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

class WindowsSettings final : public Settings {
public:
    explicit WindowsSettings(const Win32Api& api) : api_(api) {}
    bool value(std::string_view name, std::string& out) override;

private:
    const Win32Api& api_;
};

}  // namespace wqx::host::windows_host
