#include "host/windows/windows_diagnostics.h"

#include <iostream>
#include <string>

namespace wqx::host::windows_host {

WindowsDiagnostics::WindowsDiagnostics(const Win32Api& api)
    : api_(api), mirrored_(api.GetEnvironmentVariableA("WQX_DEBUG_OUTPUT", nullptr, 0) != 0) {}

void WindowsDiagnostics::debug_output(std::string_view text) {
    api_.OutputDebugStringA(std::string(text).c_str());
    if (mirrored_) std::cerr << text;
}

}  // namespace wqx::host::windows_host
