#include "host/windows/native_host.h"

#include "host/windows/windows_aspi.h"
#include "host/windows/windows_clock.h"
#include "host/windows/windows_device_locks.h"
#include "host/windows/windows_diagnostics.h"
#include "host/windows/windows_files.h"
#include "host/windows/windows_messages.h"
#include "host/windows/windows_plug_and_play.h"
#include "host/windows/windows_registry.h"
#include "host/windows/windows_settings.h"
#include "host/windows/windows_shell.h"
#include "host/windows/windows_system.h"
#include "host/windows/windows_volumes.h"

namespace wqx::host {

using namespace windows_host;

struct NativeHost::Impl {
    explicit Impl(const Win32Api& api)
        : diagnostics(api), system(api), volumes(api, diagnostics), aspi(api), registry(api), pnp(api), shell(api),
          files(api), settings(api), clock(api), messages(api), device_locks(make_windows_device_locks(api)) {}

    WindowsDiagnostics diagnostics;
    WindowsSystem system;
    WindowsVolumes volumes;
    WindowsAspi aspi;
    WindowsRegistry registry;
    WindowsPlugAndPlay pnp;
    WindowsShell shell;
    WindowsFiles files;
    WindowsSettings settings;
    WindowsClock clock;
    WindowsMessages messages;
    std::unique_ptr<DeviceLocks> device_locks;
};

NativeHost::NativeHost(const Win32Api& api) : impl_(std::make_unique<Impl>(api)), messages_(&impl_->messages) {}
NativeHost::~NativeHost() = default;

System& NativeHost::system() { return impl_->system; }
Volumes& NativeHost::volumes() { return impl_->volumes; }
Aspi& NativeHost::aspi() { return impl_->aspi; }
Registry& NativeHost::registry() { return impl_->registry; }
PlugAndPlay& NativeHost::plug_and_play() { return impl_->pnp; }
Shell& NativeHost::shell() { return impl_->shell; }
Files& NativeHost::files() { return impl_->files; }
Settings& NativeHost::settings() { return impl_->settings; }
Clock& NativeHost::clock() { return impl_->clock; }
Diagnostics& NativeHost::diagnostics() { return impl_->diagnostics; }
DeviceLocks& NativeHost::device_locks() { return *impl_->device_locks; }
Messages& NativeHost::messages() { return *messages_; }
void NativeHost::set_messages(Messages* messages) { messages_ = messages ? messages : &impl_->messages; }
std::string NativeHost::describe() { return "native host (volume handles, SCSI pass-through)"; }

}  // namespace wqx::host
