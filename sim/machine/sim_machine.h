// The simulated machine: a Windows-like system over a bench, every facet simulated. The
// library runs on it unchanged; tests read what it recorded through the facets'
// own accessors (shell notices and windows, debugger output, sleeps).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/headless_messages.h"
#include "host/host.h"
#include "sim/machine/bench.h"
#include "sim/machine/sim_clock.h"
#include "sim/machine/sim_diagnostics.h"
#include "sim/machine/sim_settings.h"
#include "sim/machine/sim_shell.h"

namespace wqx::sim {

class SimMachine final : public host::Host {
public:
    // Tests use the virtual clock; people at a console or a script the real one.
    explicit SimMachine(Bench bench, ClockMode clock = ClockMode::Real);
    ~SimMachine() override;
    SimMachine(const SimMachine&) = delete;
    SimMachine& operator=(const SimMachine&) = delete;

    host::System& system() override;
    host::Volumes& volumes() override;
    host::Aspi& aspi() override;
    host::Registry& registry() override;
    host::PlugAndPlay& plug_and_play() override;
    SimShell& shell() override;
    host::Files& files() override;
    SimSettings& settings() override;
    SimClock& clock() override;
    SimDiagnostics& diagnostics() override;
    host::Messages& messages() override;
    // nullptr goes back to the host's own headless queue.
    void set_messages(host::Messages* messages) override;
    host::DeviceLocks& device_locks() override;
    std::string describe() override;

    Bench& bench();
    // Each distinct failure of the bench's files that a facet turned into a failed call
    // (the file and the cause), oldest first.
    std::vector<std::string> store_failures() const;
    // The host's own queue, used until set_messages() supplies another.
    host::HeadlessMessages& headless_messages();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace wqx::sim
