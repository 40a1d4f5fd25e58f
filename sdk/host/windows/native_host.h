// The host for this machine's own devices on Windows: volume handles and SCSI
// pass-through, the registry, SetupAPI and the configuration manager, the shell and
// window messages, every call through the Win32 table (win32_api.h).
#pragma once

#include <memory>
#include <string>

#include "host/host.h"
#include "host/windows/win32_api.h"

namespace wqx::host {

class NativeHost final : public Host {
public:
    // `api` must outlive the host; the real functions by default.
    explicit NativeHost(const windows_host::Win32Api& api = windows_host::win32());
    ~NativeHost() override;

    System& system() override;
    Volumes& volumes() override;
    Aspi& aspi() override;
    Registry& registry() override;
    PlugAndPlay& plug_and_play() override;
    Shell& shell() override;
    Files& files() override;
    Settings& settings() override;
    Clock& clock() override;
    Diagnostics& diagnostics() override;
    // The system's own window messages until someone else supplies them.
    Messages& messages() override;
    void set_messages(Messages* messages) override;
    // One caller per device across the processes of the session (windows_device_locks.h).
    DeviceLocks& device_locks() override;
    std::string describe() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Messages* messages_;
};

}  // namespace wqx::host
