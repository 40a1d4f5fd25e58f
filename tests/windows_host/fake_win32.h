// A fake in place of the system's DLLs: a Win32Api whose entries record what the host
// asked for and answer from a script. Fakes are plain functions (the table holds
// function pointers), so they reach the current test's state through one pointer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/windows/win32_api.h"

namespace wqx::host::windows_host::testing {

// One DeviceIoControl as the host made it: the control code, the request bytes it
// sent, and the sizes of both buffers.
struct IoControl {
    DWORD code = 0;
    HANDLE handle = nullptr;
    std::vector<std::uint8_t> request;
    DWORD in_size = 0, out_size = 0;
};

struct FakeState {
    DWORD last_error = 0;
    std::vector<std::string> calls;  // "CreateFileA \\.\D:", "FlushFileBuffers", ...
    std::vector<IoControl> controls;
    std::vector<std::string> debug_output;
};

// The state of the test that runs; set by FakeWin32Test.
FakeState& fake();

// Every entry fails with ERROR_CALL_NOT_IMPLEMENTED unless a test replaces it: a host
// path that reaches a call its test did not expect fails loudly.
Win32Api failing_api();

}  // namespace wqx::host::windows_host::testing
