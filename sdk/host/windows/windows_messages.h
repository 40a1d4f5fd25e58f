// Window messages on Windows: PostMessageA, and the calling thread's message pump.
#pragma once

#include "host/host.h"
#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

class WindowsMessages final : public Messages {
public:
    explicit WindowsMessages(const Win32Api& api) : api_(api) {}
    bool post(Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override;
    void pump() override;

private:
    const Win32Api& api_;
};

}  // namespace wqx::host::windows_host
