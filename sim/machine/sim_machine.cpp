/*
 * Assembles the simulated machine: Impl owns the bench, clock, context and facets, and
 * SimMachine's accessors hand out references into it. Facets that need shared state are built on
 * the one HostContext, which ties them to the same bench and clock. Those references last as long
 * as the SimMachine, except that messages() returns whichever queue is current.
 */
#include "sim/machine/sim_machine.h"

#include <atomic>

#include "sim/machine/host_context.h"
#include "sim/machine/sim_aspi.h"
#include "sim/machine/sim_device_locks.h"
#include "sim/machine/sim_files.h"
#include "sim/machine/sim_plug_and_play.h"
#include "sim/machine/sim_registry.h"
#include "sim/machine/sim_system.h"
#include "sim/machine/sim_volumes.h"

namespace wqx::sim {

// Members in dependency order: the bench and the message queue outlive every facet,
// and the plug-and-play facet (with its watcher thread) goes first.
struct SimMachine::Impl {
    // The context gets a function rather than a queue, so a queue set later by set_messages is
    // found at the next call. Members initialise in declaration order, so bench, messages and
    // clock are ready before context, and context before the facets that take it.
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

// Impl stays at one heap address, which the references its members hold to one another depend on.
SimMachine::SimMachine(Bench bench, ClockMode clock) : impl_(std::make_unique<Impl>(std::move(bench), clock)) {}
SimMachine::~SimMachine() = default;

host::System& SimMachine::system() { return impl_->system; }
host::Volumes& SimMachine::volumes() { return impl_->volumes; }
host::Aspi& SimMachine::aspi() { return impl_->aspi; }
host::Registry& SimMachine::registry() { return impl_->registry; }
host::PlugAndPlay& SimMachine::plug_and_play() { return impl_->plug_and_play; }
SimShell& SimMachine::shell() { return impl_->shell; }
host::Files& SimMachine::files() { return impl_->files; }
SimSettings& SimMachine::settings() { return impl_->settings; }
SimClock& SimMachine::clock() { return impl_->clock; }
SimDiagnostics& SimMachine::diagnostics() { return impl_->diagnostics; }
host::Messages& SimMachine::messages() { return *impl_->messages.load(); }

// The machine does not own the queue passed in, so the caller must keep it alive until another is
// set.
void SimMachine::set_messages(host::Messages* messages) { impl_->messages.store(messages ? messages : &impl_->headless); }

host::DeviceLocks& SimMachine::device_locks() { return *impl_->device_locks; }

std::string SimMachine::describe() { return "bench " + impl_->bench.dir().string(); }

Bench& SimMachine::bench() { return impl_->bench; }
std::vector<std::string> SimMachine::store_failures() const { return impl_->context.store_failures(); }
host::HeadlessMessages& SimMachine::headless_messages() { return impl_->headless; }

}  // namespace wqx::sim
