#include "host/windows/windows_shell.h"

#include <string>

namespace wqx::host::windows_host {

namespace {

// A window that does not answer within this time is left behind, not waited for.
constexpr UINT kAnswerMs = 5000;

struct Enumeration {
    const Win32Api* api;
    std::vector<TopWindow>* windows;
};

BOOL CALLBACK collect(HWND window, LPARAM context) {
    auto& e = *reinterpret_cast<Enumeration*>(context);
    char class_name[128] = {}, title[256] = {};
    e.api->GetClassNameA(window, class_name, sizeof class_name);
    e.api->GetWindowTextA(window, title, sizeof title);
    e.windows->push_back(TopWindow{reinterpret_cast<Window>(window), class_name, title});
    return TRUE;
}

}  // namespace

void WindowsShell::change_notify(std::uint32_t event, std::string_view path) {
    const std::string p(path);
    api_.SHChangeNotify(static_cast<LONG>(event), SHCNF_PATHA, p.c_str(), nullptr);
}

void WindowsShell::broadcast_setting_change() {
    DWORD_PTR answer = 0;
    api_.SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &answer);
}

std::vector<TopWindow> WindowsShell::top_level_windows() {
    std::vector<TopWindow> windows;
    Enumeration e{&api_, &windows};
    api_.EnumWindows(collect, reinterpret_cast<LPARAM>(&e));
    return windows;
}

void WindowsShell::send_system_command(Window window, std::uint32_t command) {
    DWORD_PTR answer = 0;
    api_.SendMessageTimeoutA(reinterpret_cast<HWND>(window), WM_SYSCOMMAND, command, 0, SMTO_ABORTIFHUNG, kAnswerMs,
                             &answer);
}

void WindowsShell::message_box(std::string_view text, std::string_view caption) {
    api_.MessageBoxA(nullptr, std::string(text).c_str(), std::string(caption).c_str(), MB_OK);
}

}  // namespace wqx::host::windows_host
