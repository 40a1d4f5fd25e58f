// Diagnostics on Windows: the debugger output channel.
#pragma once

#include "host/host.h"
#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

// The debugger channel; the two trace hooks discard what they get.
class WindowsDiagnostics final : public Diagnostics {
public:
    explicit WindowsDiagnostics(const Win32Api& api) : api_(api) {}
    void debug_output(std::string_view text) override { api_.OutputDebugStringA(std::string(text).c_str()); }
    void trace_text(std::string_view, std::int64_t) override {}
    void trace_value(std::int64_t, std::string_view, int) override {}

private:
    const Win32Api& api_;
};

}  // namespace wqx::host::windows_host
