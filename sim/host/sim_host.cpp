#include "sim/host/sim_host.h"

#include <atomic>

#include "sim/host/host_context.h"
#include "sim/host/sim_aspi.h"
#include "sim/host/sim_device_locks.h"
#include "sim/host/sim_files.h"
#include "sim/host/sim_plug_and_play.h"
#include "sim/host/sim_registry.h"
#include "sim/host/sim_system.h"
#include "sim/host/sim_volumes.h"

namespace wqx::sim {

// Members in dependency order: the bench and the message queue outlive every facet,
// and the plug-and-play facet (with its watcher thread) goes first.
struct SimHost::Impl {
    Impl(Bench b, ClockMode mode)
        : bench(std::move(b)),
          clock(mode),
          context(bench, clock, [this]() -> host::Messages& { return *messages.load(); }),
          system(context),
          volumes(context),
          aspi(context),
          registry(context),
          shell(context.handles),
          files(bench),
          device_locks(make_sim_device_locks(context)),
          plug_and_play(context) {}

    Bench bench;
    host::HeadlessMessages headless;
    std::atomic<host::Messages*> messages{&headless};
    SimClock clock;
    SimDiagnostics diagnostics;
    HostContext context;
    SimSystem system;
    SimVolumes volumes;
    SimAspi aspi;
    SimRegistry registry;
    SimShell shell;
    SimFiles files;
    SimSettings settings;
    std::unique_ptr<host::DeviceLocks> device_locks;
    SimPlugAndPlay plug_and_play;
};

SimHost::SimHost(Bench bench, ClockMode clock) : impl_(std::make_unique<Impl>(std::move(bench), clock)) {}
// Defined here, where Impl is complete, because the unique_ptr must be able to delete it.
SimHost::~SimHost() = default;

host::System& SimHost::system() { return impl_->system; }
host::Volumes& SimHost::volumes() { return impl_->volumes; }
host::Aspi& SimHost::aspi() { return impl_->aspi; }
host::Registry& SimHost::registry() { return impl_->registry; }
host::PlugAndPlay& SimHost::plug_and_play() { return impl_->plug_and_play; }
SimShell& SimHost::shell() { return impl_->shell; }
host::Files& SimHost::files() { return impl_->files; }
SimSettings& SimHost::settings() { return impl_->settings; }
SimClock& SimHost::clock() { return impl_->clock; }
SimDiagnostics& SimHost::diagnostics() { return impl_->diagnostics; }
host::Messages& SimHost::messages() { return *impl_->messages.load(); }

// The queue is borrowed, not owned: it has to outlive its use here, until another is set or the
// host is gone.
void SimHost::set_messages(host::Messages* messages) { impl_->messages.store(messages ? messages : &impl_->headless); }

host::DeviceLocks& SimHost::device_locks() { return *impl_->device_locks; }

std::string SimHost::describe() { return "bench " + impl_->bench.dir().string(); }

Bench& SimHost::bench() { return impl_->bench; }
std::vector<std::string> SimHost::store_failures() const { return impl_->context.store_failures(); }
host::HeadlessMessages& SimHost::headless_messages() { return impl_->headless; }

}  // namespace wqx::sim
