/*
 * Closes a window by handle, but only if it is listed among the shell's top-level windows with one
 * of the two Explorer classes; the result is 1 either way.
 */
#include <cstdint>

#include "access/volume_lock.h"

namespace wqx::access {

namespace {
constexpr std::uint32_t kSystemCommandClose = 0xF060;
}

int CloseExplorerWindow(host::Window window, std::intptr_t) {
    host::Shell& shell = host::current().shell();
    for (const host::TopWindow& top : shell.top_level_windows()) {
        if (top.window != window) continue;
        if (top.class_name == "ExploreWClass" || top.class_name == "CabinetWClass")
            shell.send_system_command(window, kSystemCommandClose);
        break;
    }
    return 1;
}

}  // namespace wqx::access
