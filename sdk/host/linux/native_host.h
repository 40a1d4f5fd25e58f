// The host for this machine's own devices.
//
// Until the native transport lands it sees no controller: no volume opens, no drive
// has a root, the device tree is empty. Everything answers cleanly, so the front ends
// can say "no device" instead of failing.
#pragma once

#include <memory>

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
    Settings& settings() override;   // native_settings.cpp
    Clock& clock() override;
    Diagnostics& diagnostics() override;
    Messages& messages() override;
    void set_messages(Messages* messages) override;
    std::string describe() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    HeadlessMessages headless_;
    Messages* messages_ = &headless_;
};

// The per-user folder for the library's fixed host files:
// $XDG_DATA_HOME/wqx, else $HOME/.local/share/wqx.
std::string native_data_dir();

}  // namespace wqx::host
