#include "host/windows/windows_aspi.h"

#include <string>

namespace wqx::host::windows_host {

namespace {

using SupportInfo = DWORD(__cdecl*)();
using SendCommand = DWORD(__cdecl*)(void* request);

HMODULE module_of(Handle h) { return reinterpret_cast<HMODULE>(h); }
HANDLE event_of(Handle h) { return reinterpret_cast<HANDLE>(h); }

// An entry point as the function type it has; the library's exports are C functions.
template <class F>
F as(FARPROC p) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

}  // namespace

Handle WindowsAspi::load_library(std::string_view name) {
    return reinterpret_cast<Handle>(api_.LoadLibraryA(std::string(name).c_str()));
}

void WindowsAspi::free_library(Handle module) {
    if (module != 0) api_.FreeLibrary(module_of(module));
}

FARPROC WindowsAspi::entry(Handle module, std::string_view name) {
    if (module == 0) return nullptr;
    return api_.GetProcAddress(module_of(module), std::string(name).c_str());
}

bool WindowsAspi::has_entry(Handle module, std::string_view name) { return entry(module, name) != nullptr; }

std::uint32_t WindowsAspi::support_info(Handle module) {
    const FARPROC f = entry(module, "GetASPI32SupportInfo");
    return f ? as<SupportInfo>(f)() : 0;
}

std::uint32_t WindowsAspi::send_command(Handle module, AspiExecRequest& request) {
    const FARPROC f = entry(module, "SendASPI32Command");
    if (!f) {
        request.SRB_Status = kAspiStatusError;
        return kAspiStatusError;
    }
    return as<SendCommand>(f)(&request);
}

Handle WindowsAspi::create_event() {
    const HANDLE h = api_.CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return h ? reinterpret_cast<Handle>(h) : 0;
}

void WindowsAspi::reset_event(Handle event) { api_.ResetEvent(event_of(event)); }

bool WindowsAspi::wait_event(Handle event, std::uint32_t timeout_ms) {
    return api_.WaitForSingleObject(event_of(event), timeout_ms) == WAIT_OBJECT_0;
}

void WindowsAspi::close_event(Handle event) {
    if (event != 0) api_.CloseHandle(event_of(event));
}

}  // namespace wqx::host::windows_host
