// The clock on Windows: Sleep and the tick count.
#pragma once

#include "host/host.h"
#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

class WindowsClock final : public Clock {
public:
    explicit WindowsClock(const Win32Api& api) : api_(api) {}
    void sleep_ms(std::uint32_t ms) override { api_.Sleep(ms); }
    std::uint64_t now_ms() override { return api_.GetTickCount64(); }

private:
    const Win32Api& api_;
};

}  // namespace wqx::host::windows_host
