#include "host/windows/windows_settings.h"

#include <vector>

namespace wqx::host::windows_host {

bool WindowsSettings::value(std::string_view name, std::string& out) {
    const std::string key(name);
    std::vector<char> text(256);
    for (;;) {
        const DWORD n = api_.GetEnvironmentVariableA(key.c_str(), text.data(), static_cast<DWORD>(text.size()));
        if (n == 0 && api_.GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
        if (n < text.size()) {
            out.assign(text.data(), n);
            return true;
        }
        text.resize(n);  // n is the size needed, its terminator included
    }
}

}  // namespace wqx::host::windows_host
