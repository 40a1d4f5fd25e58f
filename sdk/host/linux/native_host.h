// The host for this machine's own devices on Linux: units found with libudev, commands
// sent with SG_IO on their sg nodes, plug management through sysfs. Facets with no
// meaning here (registry, ASPI, Explorer windows) answer as a system without them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/headless_messages.h"
#include "host/host.h"

namespace wqx::host {

class NativeHost final : public Host {
public:
    NativeHost();
    ~NativeHost() override;

    System& system() override;
    Volumes& volumes() override;
    Aspi& aspi() override;
    Registry& registry() override;
    PlugAndPlay& plug_and_play() override;
    Shell& shell() override;
    Files& files() override;
    Settings& settings() override;  // native_settings.cpp
    Clock& clock() override;
    Diagnostics& diagnostics() override;
    Messages& messages() override;
    void set_messages(Messages* messages) override;
    DeviceLocks& device_locks() override;
    std::string describe() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    HeadlessMessages headless_;
    Messages* messages_ = &headless_;
};

// The device nodes behind a drive letter of the native host, for people and scripts.
struct UnitNodes {
    std::string sg;     // the pass-through node
    std::string block;  // the block device, empty when no block driver is bound
    std::string usb;    // the USB device node
};
std::optional<UnitNodes> native_unit_nodes(char letter);

// Where this machine has the units of the device behind `letter` (every LUN of it, and
// their partitions) mounted; empty when nothing is.
std::vector<std::string> native_device_mounts(char letter);

// Unmounts what this machine has mounted from the units of the device behind `letter`:
// through the desktop's disk service when it runs (its policy decides, as in the file
// manager), else with umount(2). Empty when nothing of it stays mounted, else why.
std::string native_unmount_device(char letter);

// The per-user folder for the library's fixed host files:
// $XDG_DATA_HOME/wqx, else $HOME/.local/share/wqx.
std::string native_data_dir();

}  // namespace wqx::host
