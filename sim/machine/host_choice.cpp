// The host choice of the public interface: the bench in a directory or the machine's
// own devices, and the default that WQX_BENCH gives a caller that never chooses.
#include <cstdlib>
#include <memory>
#include <mutex>

#include "host/host.h"
#include "sim/machine/bench.h"
#include "sim/machine/sim_machine.h"
#include "wqx/host.h"

namespace wqx::sim {

namespace {

std::mutex choice_mutex;
std::unique_ptr<SimMachine> bench_host;

// The bench in `dir` as a host on the clock WQX_CLOCK names (real time unless it says
// "virtual"), or nullptr when it cannot be opened.
std::unique_ptr<SimMachine> open_bench_host(const char* dir) {
    if (!dir || !*dir) return nullptr;
    try {
        if (!Bench::exists(dir)) return nullptr;
        return std::make_unique<SimMachine>(Bench::open(dir), ClockModeFromEnvironment());
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Installs `next` (nullptr: the machine's devices) and closes the bench used before.
void switch_to(std::unique_ptr<SimMachine> next) {
    const std::lock_guard lock(choice_mutex);
    host::install(next.get());
    bench_host = std::move(next);
}

host::Host* default_host() {
    const std::lock_guard lock(choice_mutex);
    bench_host = open_bench_host(std::getenv("WQX_BENCH"));
    return bench_host.get();
}

[[maybe_unused]] const bool chooser_set = (host::set_default_host_chooser(&default_host), true);

}  // namespace

}  // namespace wqx::sim

extern "C" {

WQX_API int WQXUseBench(const char* dir) {
    auto next = wqx::sim::open_bench_host(dir);
    if (!next) return 0;
    wqx::sim::switch_to(std::move(next));
    return 1;
}

WQX_API int WQXUseMachineDevices(void) {
    wqx::sim::switch_to(nullptr);
    return 1;
}

WQX_API int WQXIsOnBench(void) { return wqx::host::current().describe().starts_with("bench") ? 1 : 0; }
}
