// The legacy family's adapter library on Windows: loaded at run time by name, its two
// entry points found by name, its completion events the system's manual-reset events.
#pragma once

#include "host/host.h"
#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

class WindowsAspi final : public Aspi {
public:
    explicit WindowsAspi(const Win32Api& api) : api_(api) {}
    Handle load_library(std::string_view name) override;
    void free_library(Handle module) override;
    bool has_entry(Handle module, std::string_view entry) override;
    std::uint32_t support_info(Handle module) override;
    std::uint32_t send_command(Handle module, AspiExecRequest& request) override;
    Handle create_event() override;
    void reset_event(Handle event) override;
    bool wait_event(Handle event, std::uint32_t timeout_ms) override;
    void close_event(Handle event) override;

private:
    FARPROC entry(Handle module, std::string_view name);
    const Win32Api& api_;
};

}  // namespace wqx::host::windows_host
