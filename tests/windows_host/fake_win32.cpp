#include "fake_win32.h"

#include <gtest/gtest.h>

namespace wqx::host::windows_host::testing {

namespace {

FakeState state;

// An entry that nobody scripted: it records itself and answers with a zero of its
// return type, which every Win32 call of the host treats as a failure.
template <class R, class... Args>
struct Unscripted {
    static R call(Args...) {
        state.calls.push_back("unscripted call");
        state.last_error = ERROR_CALL_NOT_IMPLEMENTED;
        if constexpr (std::is_pointer_v<R>) {
            return nullptr;
        } else if constexpr (!std::is_void_v<R>) {
            return R{};
        }
    }
};

template <class R, class... Args>
void fail(R(WINAPI*& entry)(Args...)) {
    entry = &Unscripted<R, Args...>::call;
}

}  // namespace

FakeState& fake() { return state; }

Win32Api failing_api() {
    Win32Api api;
#define WQX_FAIL(name) fail(api.name);
    WQX_WIN32_CALLS(WQX_FAIL)
#undef WQX_FAIL
    // These are part of every path's bookkeeping; the environment is empty.
    api.GetLastError = [] { return state.last_error; };
    api.OutputDebugStringA = [](LPCSTR text) { state.debug_output.emplace_back(text); };
    api.GetEnvironmentVariableA = [](LPCSTR, LPSTR, DWORD) -> DWORD {
        state.last_error = ERROR_ENVVAR_NOT_FOUND;
        return 0;
    };
    state = FakeState{};
    return api;
}

}  // namespace wqx::host::windows_host::testing
