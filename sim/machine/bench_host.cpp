#include "wqx/bench_frontend.h"

#include "host/host.h"
#include "sim/machine/sim_machine.h"
#include "wqx/host.h"

namespace wqx::sim {

BenchHost::BenchHost(Bench bench, ClockMode clock) : host_(std::make_unique<SimMachine>(std::move(bench), clock)) {
    host::install(host_.get());
}

BenchHost::~BenchHost() {
    WQXWaitForWorkers();
    host::install(nullptr);
}

Bench& BenchHost::bench() { return host_->bench(); }

SimMachine& BenchHost::host() { return *host_; }

std::vector<std::string> BenchStoreFailures() {
    const auto* bench_host = dynamic_cast<const SimMachine*>(&host::current());
    return bench_host != nullptr ? bench_host->store_failures() : std::vector<std::string>{};
}

std::unique_ptr<BenchHost> OpenBenchHost(Bench bench, ClockMode clock) {
    return std::unique_ptr<BenchHost>(new BenchHost(std::move(bench), clock));
}

}  // namespace wqx::sim
