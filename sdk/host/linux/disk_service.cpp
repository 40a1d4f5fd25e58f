#include "host/linux/disk_service.h"

#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>

namespace wqx::host::linux_host {

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
// A call may wait for the user to authenticate, and a power-off for the drive.
constexpr std::uint64_t kCallTimeoutMicroseconds = 120'000'000;
constexpr const char* kManager = "/org/freedesktop/UDisks2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.UDisks2.Manager";
constexpr const char* kBlockInterface = "org.freedesktop.UDisks2.Block";
constexpr const char* kFilesystemInterface = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* kDriveInterface = "org.freedesktop.UDisks2.Drive";

// The entry points of libsystemd this host uses, resolved once per process.
struct SdBusLibrary {
    decltype(&sd_bus_open_system) open_system = nullptr;
    decltype(&sd_bus_set_allow_interactive_authorization) allow_interactive = nullptr;
    decltype(&sd_bus_set_method_call_timeout) set_timeout = nullptr;
    decltype(&sd_bus_flush_close_unref) close = nullptr;
    decltype(&sd_bus_call_method) call_method = nullptr;
    decltype(&sd_bus_get_property) get_property = nullptr;
    decltype(&sd_bus_get_property_trivial) get_trivial = nullptr;
    decltype(&sd_bus_message_read) read = nullptr;
    decltype(&sd_bus_message_read_strv) read_strv = nullptr;
    decltype(&sd_bus_message_unref) message_unref = nullptr;
    decltype(&sd_bus_error_free) error_free = nullptr;

    bool loaded() const { return error_free != nullptr; }
};

template <typename F>
bool resolve(void* library, const char* name, F& entry) {
    entry = reinterpret_cast<F>(::dlsym(library, name));
    return entry != nullptr;
}

SdBusLibrary load_library() {
    SdBusLibrary s;
    void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return {};
    const bool all = resolve(library, "sd_bus_open_system", s.open_system) &&
                     resolve(library, "sd_bus_set_allow_interactive_authorization", s.allow_interactive) &&
                     resolve(library, "sd_bus_set_method_call_timeout", s.set_timeout) &&
                     resolve(library, "sd_bus_flush_close_unref", s.close) &&
                     resolve(library, "sd_bus_call_method", s.call_method) &&
                     resolve(library, "sd_bus_get_property", s.get_property) &&
                     resolve(library, "sd_bus_get_property_trivial", s.get_trivial) &&
                     resolve(library, "sd_bus_message_read", s.read) &&
                     resolve(library, "sd_bus_message_read_strv", s.read_strv) &&
                     resolve(library, "sd_bus_message_unref", s.message_unref) &&
                     resolve(library, "sd_bus_error_free", s.error_free);
    // The library stays loaded for the life of the process, as the entries point into it.
    return all ? s : SdBusLibrary{};
}

const SdBusLibrary& library() {
    static const SdBusLibrary loaded = load_library();
    return loaded;
}

// One call's error and reply, released when the call is done with.
class Call {
public:
    explicit Call(const SdBusLibrary& s) : s_(s) {}
    ~Call() {
        s_.message_unref(reply);
        s_.error_free(&error);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // The refusal of a call that returned `result`: the service's own error where it
    // sent one.
    ServiceRefusal refusal(int result) const {
        if (result >= 0) return {};
        if (error.name == nullptr) return "the disk service did not answer (error " + std::to_string(-result) + ")";
        return std::string(error.message ? error.message : "refused") + " (" + error.name + ")";
    }

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;

private:
    const SdBusLibrary& s_;
};

class UdisksService final : public DiskService {
public:
    UdisksService(const SdBusLibrary& s, sd_bus* bus) : s_(s), bus_(bus) {}
    ~UdisksService() override { s_.close(bus_); }

    ServiceRefusal unmount(const std::string& node) override {
        std::string block;
        if (ServiceRefusal why = block_object(node, block); !why.empty()) return why;
        Call call(s_);
        return call.refusal(s_.call_method(bus_, kService, block.c_str(), kFilesystemInterface, "Unmount", &call.error,
                                           &call.reply, "a{sv}", 0));
    }

    ServiceRefusal power_off(const std::string& node) override {
        std::string block, drive;
        if (ServiceRefusal why = block_object(node, block); !why.empty()) return why;
        if (ServiceRefusal why = drive_of(block, drive); !why.empty()) return why;
        int can_power_off = 0;
        {
            Call call(s_);
            const int r = s_.get_trivial(bus_, kService, drive.c_str(), kDriveInterface, "CanPowerOff", &call.error,
                                         'b', &can_power_off);
            if (r < 0) return call.refusal(r);
        }
        Call call(s_);
        return call.refusal(s_.call_method(bus_, kService, drive.c_str(), kDriveInterface,
                                           can_power_off ? "PowerOff" : "Eject", &call.error, &call.reply, "a{sv}", 0));
    }

private:
    // The service's object of the block device `node`, by the service's own lookup.
    ServiceRefusal block_object(const std::string& node, std::string& object) {
        Call call(s_);
        const int r = s_.call_method(bus_, kService, kManager, kManagerInterface, "ResolveDevice", &call.error,
                                     &call.reply, "a{sv}a{sv}", 1, "path", "s", node.c_str(), 0);
        if (r < 0) return call.refusal(r);
        char** paths = nullptr;
        if (s_.read_strv(call.reply, &paths) < 0) return "the disk service's answer was not understood";
        if (paths != nullptr && paths[0] != nullptr) object = paths[0];
        for (char** p = paths; p != nullptr && *p != nullptr; ++p) std::free(*p);
        std::free(paths);
        return object.empty() ? "the disk service does not know " + node : ServiceRefusal{};
    }

    ServiceRefusal drive_of(const std::string& block, std::string& drive) {
        Call call(s_);
        const int r =
            s_.get_property(bus_, kService, block.c_str(), kBlockInterface, "Drive", &call.error, &call.reply, "o");
        if (r < 0) return call.refusal(r);
        const char* path = nullptr;
        if (s_.read(call.reply, "o", &path) < 0 || path == nullptr || std::string(path) == "/")
            return "the disk service names no drive for " + block;
        drive = path;
        return {};
    }

    const SdBusLibrary& s_;
    sd_bus* bus_;
};

bool service_runs(const SdBusLibrary& s, sd_bus* bus) {
    Call call(s);
    if (s.call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                      &call.error, &call.reply, "s", kService) < 0)
        return false;
    int owned = 0;
    return s.read(call.reply, "b", &owned) >= 0 && owned != 0;
}

}  // namespace

std::unique_ptr<DiskService> connect_disk_service() {
    const SdBusLibrary& s = library();
    if (!s.loaded()) return nullptr;
    sd_bus* bus = nullptr;
    if (s.open_system(&bus) < 0) return nullptr;
    // A desktop's policy may ask the user to authenticate, as the file manager's does.
    s.allow_interactive(bus, 1);
    s.set_timeout(bus, kCallTimeoutMicroseconds);
    if (!service_runs(s, bus)) {
        s.close(bus);
        return nullptr;
    }
    return std::make_unique<UdisksService>(s, bus);
}

}  // namespace wqx::host::linux_host
