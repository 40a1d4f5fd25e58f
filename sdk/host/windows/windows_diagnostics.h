// Diagnostics on Windows: the debugger output channel, mirrored to stderr when the
// environment sets WQX_DEBUG_OUTPUT.
#pragma once

#include "host/host.h"
#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

// The two trace hooks discard what they get.
class WindowsDiagnostics final : public Diagnostics {
public:
    explicit WindowsDiagnostics(const Win32Api& api);
    void debug_output(std::string_view text) override;
    void trace_text(std::string_view, std::int64_t) override {}
    void trace_value(std::int64_t, std::string_view, int) override {}

private:
    const Win32Api& api_;
    bool mirrored_;
};

}  // namespace wqx::host::windows_host
