// The shell on Windows: change notices, the settings-change broadcast, the top-level
// windows and their system commands, the message box.
#pragma once

#include "host/host.h"
#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

class WindowsShell final : public Shell {
public:
    explicit WindowsShell(const Win32Api& api) : api_(api) {}
    void change_notify(std::uint32_t event, std::string_view path) override;
    void broadcast_setting_change() override;
    std::vector<TopWindow> top_level_windows() override;
    void send_system_command(Window window, std::uint32_t command) override;
    void message_box(std::string_view text, std::string_view caption) override;

private:
    const Win32Api& api_;
};

}  // namespace wqx::host::windows_host
