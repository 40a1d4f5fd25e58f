/*
 * Builds the host for this machine's own devices out of small facets held in one Impl, to which
 * most accessors of NativeHost return references. The facets for drive types, volumes, plug
 * management and device locks share a single UnitDirectory, so a letter is looked up in the same
 * place for each of them. The free functions that take a letter work without a NativeHost: they
 * make a UnitDirectory of their own for the call. Unmounting collects the mounts of the whole
 * device first, then lets go of them one by one.
 */
#include "host/linux/native_host.h"

#include "host/linux/disk_service.h"
#include "host/linux/mount_table.h"
#include "host/linux/native_device_locks.h"
#include "host/linux/native_plug_and_play.h"
#include "host/linux/native_system.h"
#include "host/linux/native_volumes.h"
#include "host/linux/unit_directory.h"

#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

namespace wqx::host {

namespace {

// Loading yields handle 0 and no entry point is found, so a caller that probes for ASPI learns at
// its first step that there is none.
class NoAspi final : public Aspi {
public:
    Handle load_library(std::string_view) override { return 0; }
    void free_library(Handle) override {}
    bool has_entry(Handle, std::string_view) override { return false; }
    std::uint32_t support_info(Handle) override { return 0; }
    std::uint32_t send_command(Handle, AspiExecRequest& r) override {
        r.SRB_Status = kAspiStatusError;
        return kAspiStatusError;
    }
    Handle create_event() override { return 0; }
    void reset_event(Handle) override {}
    bool wait_event(Handle, std::uint32_t) override { return false; }
    void close_event(Handle) override {}
};

// Reads answer false and leave the caller's output argument as it was, so the result has to be
// checked before the value is used.
class NoRegistry final : public Registry {
public:
    bool key_exists(RegistryRoot, std::string_view) override { return false; }
    bool create_key(RegistryRoot, std::string_view) override { return false; }
    bool subkeys(RegistryRoot, std::string_view, std::vector<std::string>&) override { return false; }
    bool read_string(RegistryRoot, std::string_view, std::string_view, std::string&) override { return false; }
    bool read_dword(RegistryRoot, std::string_view, std::string_view, std::uint32_t&) override { return false; }
    bool write_dword(RegistryRoot, std::string_view, std::string_view, std::uint32_t) override { return false; }
    bool delete_value(RegistryRoot, std::string_view, std::string_view) override { return false; }
};

class NoShell final : public Shell {
public:
    void change_notify(std::uint32_t, std::string_view) override {}
    void broadcast_setting_change() override {}
    std::vector<TopWindow> top_level_windows() override { return {}; }
    void send_system_command(Window, std::uint32_t) override {}
    // No desktop to show it on: the operator reads it on the terminal.
    void message_box(std::string_view text, std::string_view) override { std::cerr << text << '\n'; }
};

class UserFiles final : public Files {
public:
    // "C:\Name.bin" -> <per-user data dir>/Name.bin; other paths are host paths already.
    std::string map_path(std::string_view fixed) override {
        // Something must follow the three characters of the prefix: "C:\a" is mapped to the file
        // a, while "C:\" alone is returned as it came. The drive letter itself is not looked at,
        // so "D:/a" goes to the same place.
        if (fixed.size() > 3 && (fixed[1] == ':') && (fixed[2] == '\\' || fixed[2] == '/')) {
            std::filesystem::path dir = native_data_dir();
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            return (dir / std::string(fixed.substr(3))).string();
        }
        return std::string(fixed);
    }
    std::FILE* open(std::string_view path, const char* mode) override {
        return std::fopen(map_path(path).c_str(), mode);
    }
};

class RealClock final : public Clock {
public:
    void sleep_ms(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    std::uint64_t now_ms() override {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

// The debugger channel: nobody listens unless WQX_DEBUG_OUTPUT is set, then stderr.
class DebugChannel final : public Diagnostics {
public:
    // Read once, at construction: a later change to the environment has no effect, and a variable
    // set to an empty value still enables the output.
    DebugChannel() : enabled_(std::getenv("WQX_DEBUG_OUTPUT") != nullptr) {}
    void debug_output(std::string_view text) override {
        if (enabled_) std::cerr << text;
    }
    void trace_text(std::string_view, std::int64_t) override {}
    void trace_value(std::int64_t, std::string_view, int) override {}

private:
    bool enabled_;
};

}  // namespace

std::optional<UnitNodes> native_unit_nodes(char letter) {
    linux_host::UnitDirectory units;
    auto unit = units.unit(letter);
    if (!unit) return std::nullopt;
    return UnitNodes{unit->sg_node, unit->block_node, unit->usb_devnode};
}

namespace {

// Every mount on the units of the device behind `letter`.
std::vector<linux_host::DiskMount> device_mounts(char letter) {
    // The letter leads to one unit, and its USB path to the units of the same device: a reader
    // with two LUNs gives the mounts of both, in unit order.
    linux_host::UnitDirectory units;
    std::vector<linux_host::DiskMount> mounts;
    const auto unit = units.unit(letter);
    if (!unit) return mounts;
    for (const auto& u : units.units_of(unit->usb_syspath)) {
        if (u.block_node.empty()) continue;
        for (auto& m : linux_host::disk_mounts_of(u.block_major, u.block_minor)) mounts.push_back(std::move(m));
    }
    return mounts;
}

}  // namespace

std::vector<std::string> native_device_mounts(char letter) {
    std::vector<std::string> points;
    for (auto& m : device_mounts(letter)) points.push_back(std::move(m.mount_point));
    return points;
}

std::string native_unmount_device(char letter) {
    const auto mounts = device_mounts(letter);
    if (mounts.empty()) return {};
    const auto service = linux_host::connect_disk_service();
    // The first failure ends the loop: with three mounts and the second one busy, the first is
    // already unmounted and the third is left mounted.
    for (const linux_host::DiskMount& m : mounts) {
        if (service) {
            if (const std::string why = service->unmount(m.node); !why.empty())
                return "cannot unmount " + m.mount_point + ": the disk service refused: " + why;
        } else if (::umount2(m.mount_point.c_str(), 0) != 0) {
            // Saved at once, since building the text may change errno.
            const int error = errno;
            return "cannot unmount " + m.mount_point + ": " + std::strerror(error) +
                   (error == EPERM ? " (without the desktop's disk service this needs root)" : "");
        }
    }
    return {};
}

std::string native_data_dir() {
    // A variable that is set but empty counts as unset. With XDG_DATA_HOME=/data the result is
    // /data/wqx; with neither variable the system's temporary folder serves. The folder is only
    // named here, not created.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return (std::filesystem::path(xdg) / "wqx").string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (std::filesystem::path(home) / ".local" / "share" / "wqx").string();
    return (std::filesystem::temp_directory_path() / "wqx").string();
}

struct NativeHost::Impl {
    explicit Impl(std::function<Messages&()> messages)
        : system(units),
          volumes(units, diagnostics),
          pnp(units, std::move(messages)),
          device_locks(linux_host::make_native_device_locks(units)) {}

    // The order matters: members are built from top to bottom, and volumes takes units and
    // diagnostics by reference, as system, pnp and device_locks take units. Destruction runs the
    // other way, so these two outlive their users.
    DebugChannel diagnostics;
    linux_host::UnitDirectory units;
    linux_host::NativeSystem system;
    linux_host::NativeVolumes volumes;
    NoAspi aspi;
    NoRegistry registry;
    linux_host::NativePlugAndPlay pnp;
    NoShell shell;
    UserFiles files;
    RealClock clock;
    std::unique_ptr<DeviceLocks> device_locks;
};

// The lambda looks messages_ up at each call, so a later set_messages reaches the plug facet too.
// It must not be called while Impl is being built: messages_ is declared after impl_ and has no
// value yet.
NativeHost::NativeHost() : impl_(std::make_unique<Impl>([this]() -> Messages& { return messages(); })) {}
NativeHost::~NativeHost() = default;

System& NativeHost::system() { return impl_->system; }
Volumes& NativeHost::volumes() { return impl_->volumes; }
Aspi& NativeHost::aspi() { return impl_->aspi; }
Registry& NativeHost::registry() { return impl_->registry; }
PlugAndPlay& NativeHost::plug_and_play() { return impl_->pnp; }
Shell& NativeHost::shell() { return impl_->shell; }
Files& NativeHost::files() { return impl_->files; }
Clock& NativeHost::clock() { return impl_->clock; }
Diagnostics& NativeHost::diagnostics() { return impl_->diagnostics; }
Messages& NativeHost::messages() { return *messages_; }
// Null brings back the built-in headless_. The host keeps just the pointer, so the object passed
// must outlive its use here.
void NativeHost::set_messages(Messages* messages) { messages_ = messages ? messages : &headless_; }
DeviceLocks& NativeHost::device_locks() { return *impl_->device_locks; }
std::string NativeHost::describe() { return "native host (udev discovery, SG_IO on the sg nodes)"; }

}  // namespace wqx::host
