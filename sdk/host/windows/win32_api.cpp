#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

const Win32Api& win32() {
    static const Win32Api real;
    return real;
}

}  // namespace wqx::host::windows_host
