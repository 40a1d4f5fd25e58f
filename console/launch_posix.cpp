// The launch on a POSIX desktop: an X server or a Wayland compositor shows the window.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "launch.h"
#include "launch_system.h"

namespace wqx::console {

namespace {

// A connection to the X server's local socket, abstract or in the file system.
bool XServerAnswers(int display_number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(display_number);
    for (const bool abstract : {true, false}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.c_str(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
        ::close(fd);
        if (connected) return true;
    }
    return false;
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::optional<std::string> DisplayProblem() {
    if (!Variable("QT_QPA_PLATFORM").empty() || !Variable("WAYLAND_DISPLAY").empty()) return std::nullopt;
    const std::string display = Variable("DISPLAY");
    if (display.empty()) return "there is no display (DISPLAY is not set)";
    if (display.front() == ':' && !XServerAnswers(std::atoi(display.c_str() + 1)))
        return "no X server answers on display " + display;
    return std::nullopt;
}

std::string ConsolePath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::string ToolFileName() { return "wqxtool"; }

bool IsProgram(const std::filesystem::path& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace wqx::console
