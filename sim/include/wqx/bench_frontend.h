// The virtual bench for the front ends (wqxtool, quelbrin) and their tests: managing a
// bench's devices (init, add, plug, export, a controller's trace and faults) and running
// the library on a bench's host.
//
// This is the operator's side of the bench, not part of the device library, and it is
// C++: a bench's devices, their controllers and the host over them are objects of the
// simulator (Bench, PersistentDevice, SimMachine) with no C form. A C caller never needs
// them: it chooses a bench with WQXUseBench (wqx/host.h) and manages its devices with
// `wqxtool bench`. Apart from this header the front ends use only the library's public
// C interface (wqx/*.h).
//
// The installed front ends link the management from libwqxbench and the library from
// libwqx, and run the library on a bench with WQXUseBench: OpenBenchHost and
// BenchStoreFailures are for the tests, which link the bench's code itself
// (libwqxbench does not export them: a host of its own would not be libwqx's).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/machine/bench.h"
#include "sim/machine/sim_clock.h"

namespace wqx::sim {

class SimMachine;

// The bench's simulated machine, installed as the library's host for as long as the
// object lives. Window messages go where WQXSetWindowMessages sent them; before it goes,
// the host waits for the library's workers (WQXWaitForWorkers), which still use it.
class BenchHost {
public:
    ~BenchHost();
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;

    Bench& bench();
    SimMachine& host();

private:
    friend std::unique_ptr<BenchHost> OpenBenchHost(Bench bench, ClockMode clock);
    BenchHost(Bench bench, ClockMode clock);
    std::unique_ptr<SimMachine> host_;
};

// Each distinct failure of the bench's files that the library's host turned into a
// failed call (the file and the cause), oldest first; empty when the library does not
// run on a bench.
std::vector<std::string> BenchStoreFailures();

// Runs the library on `bench` from now on. People and scripts wait in real time; tests
// run the bench on the virtual clock.
std::unique_ptr<BenchHost> OpenBenchHost(Bench bench, ClockMode clock = ClockMode::Real);

}  // namespace wqx::sim
