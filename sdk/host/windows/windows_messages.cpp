#include "host/windows/windows_messages.h"

namespace wqx::host::windows_host {

bool WindowsMessages::post(Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    return is_window(window) && api_.PostMessageA(reinterpret_cast<HWND>(window), message, wparam, lparam) != FALSE;
}

void WindowsMessages::pump() {
    MSG message;
    while (api_.PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        api_.TranslateMessage(&message);
        api_.DispatchMessageA(&message);
    }
}

}  // namespace wqx::host::windows_host
