// device_lock_holder KEY EVENT: takes the device mutex of KEY as the library does,
// signals the named event EVENT, and sleeps until it is ended.
#include <cstdio>

#include "host/windows/windows_device_locks.h"

int main(int argc, char** argv) {
    using namespace wqx::host::windows_host;
    if (argc != 3) {
        std::fputs("usage: device_lock_holder KEY EVENT\n", stderr);
        return 2;
    }
    const auto held = try_device_mutex(win32(), argv[1]);
    if (!held) return 1;
    const HANDLE event = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (event == nullptr || !::SetEvent(event)) return 1;
    ::Sleep(INFINITE);
}
