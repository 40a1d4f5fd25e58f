#include "host/linux/disk_service.h"

#include "host/linux/system_libraries.h"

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

// One call's error and reply, released when the call is done with.
class Call {
public:
    explicit Call(const SdBusCalls& s) : s_(s) {}
    ~Call() {
        s_.sd_bus_message_unref(reply);
        s_.sd_bus_error_free(&error);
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
    const SdBusCalls& s_;
};

class UdisksService final : public DiskService {
public:
    UdisksService(const SdBusCalls& s, sd_bus* bus) : s_(s), bus_(bus) {}
    ~UdisksService() override { s_.sd_bus_flush_close_unref(bus_); }

    ServiceRefusal unmount(const std::string& node) override {
        std::string block;
        if (ServiceRefusal why = block_object(node, block); !why.empty()) return why;
        Call call(s_);
        return call.refusal(s_.sd_bus_call_method(bus_, kService, block.c_str(), kFilesystemInterface, "Unmount", &call.error,
                                           &call.reply, "a{sv}", 0));
    }

    ServiceRefusal power_off(const std::string& node) override {
        std::string block, drive;
        if (ServiceRefusal why = block_object(node, block); !why.empty()) return why;
        if (ServiceRefusal why = drive_of(block, drive); !why.empty()) return why;
        int can_power_off = 0;
        {
            Call call(s_);
            const int r = s_.sd_bus_get_property_trivial(bus_, kService, drive.c_str(), kDriveInterface, "CanPowerOff", &call.error,
                                         'b', &can_power_off);
            if (r < 0) return call.refusal(r);
        }
        Call call(s_);
        return call.refusal(s_.sd_bus_call_method(bus_, kService, drive.c_str(), kDriveInterface,
                                           can_power_off ? "PowerOff" : "Eject", &call.error, &call.reply, "a{sv}", 0));
    }

private:
    // The service's object of the block device `node`, by the service's own lookup.
    ServiceRefusal block_object(const std::string& node, std::string& object) {
        Call call(s_);
        const int r = s_.sd_bus_call_method(bus_, kService, kManager, kManagerInterface, "ResolveDevice", &call.error,
                                     &call.reply, "a{sv}a{sv}", 1, "path", "s", node.c_str(), 0);
        if (r < 0) return call.refusal(r);
        char** paths = nullptr;
        if (s_.sd_bus_message_read_strv(call.reply, &paths) < 0) return "the disk service's answer was not understood";
        if (paths != nullptr && paths[0] != nullptr) object = paths[0];
        for (char** p = paths; p != nullptr && *p != nullptr; ++p) std::free(*p);
        std::free(paths);
        return object.empty() ? "the disk service does not know " + node : ServiceRefusal{};
    }

    ServiceRefusal drive_of(const std::string& block, std::string& drive) {
        Call call(s_);
        const int r =
            s_.sd_bus_get_property(bus_, kService, block.c_str(), kBlockInterface, "Drive", &call.error, &call.reply, "o");
        if (r < 0) return call.refusal(r);
        const char* path = nullptr;
        if (s_.sd_bus_message_read(call.reply, "o", &path) < 0 || path == nullptr || std::string(path) == "/")
            return "the disk service names no drive for " + block;
        drive = path;
        return {};
    }

    const SdBusCalls& s_;
    sd_bus* bus_;
};

bool service_runs(const SdBusCalls& s, sd_bus* bus) {
    Call call(s);
    if (s.sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                      &call.error, &call.reply, "s", kService) < 0)
        return false;
    int owned = 0;
    return s.sd_bus_message_read(call.reply, "b", &owned) >= 0 && owned != 0;
}

}  // namespace

std::unique_ptr<DiskService> connect_disk_service() {
    const SdBusCalls& s = sd_bus_calls();
    sd_bus* bus = nullptr;
    if (s.sd_bus_open_system(&bus) < 0) return nullptr;
    // A desktop's policy may ask the user to authenticate, as the file manager's does.
    s.sd_bus_set_allow_interactive_authorization(bus, 1);
    s.sd_bus_set_method_call_timeout(bus, kCallTimeoutMicroseconds);
    if (!service_runs(s, bus)) {
        s.sd_bus_flush_close_unref(bus);
        return nullptr;
    }
    return std::make_unique<UdisksService>(s, bus);
}

}  // namespace wqx::host::linux_host
