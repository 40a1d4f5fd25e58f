/*
 * Decides where a command's device calls go. require() either returns or throws; with Devices and
 * a bench named, it opens the bench, moves it into a simulated host and installs that host, and
 * host() then returns whatever is current. The bench therefore has two homes in turn, bench_ and
 * then the simulated host, and bench() looks in both.
 */
#include "context.h"

#include <utility>

#include "errors.h"
#include "host/host.h"
#include "sim/host/bench.h"
#include "sim/host/sim_host.h"

namespace wqx::cli {

Context::Context(GlobalOptions options, Output& out) : options_(std::move(options)), out_(out) {}

Context::~Context() {
    // The library was given a raw pointer; it is withdrawn here, before member destruction frees
    // the host.
    if (sim_host_) host::install(nullptr);
}

void Context::require(Needs needs) {
    switch (needs) {
    case Needs::Nothing:
        return;
    case Needs::BenchDir:
        bench_dir();
        return;
    case Needs::Bench:
        bench();
        return;
    case Needs::Devices:
        // Without a bench the commands reach this machine's own devices.
        if (!options_.bench.empty()) install_bench_host();
        return;
    }
}

std::filesystem::path Context::bench_dir() const {
    if (options_.bench.empty()) {
        throw usage_error("bench commands work on a virtual bench: give --bench DIR (or set WQX_BENCH)");
    }
    return options_.bench;
}

sim::Bench& Context::bench() {
    // After the takeover bench_ is null, so without this check the directory would be opened a
    // second time.
    if (sim_host_) return sim_host_->bench();
    if (!bench_) {
        const auto dir = bench_dir();
        if (!sim::Bench::exists(dir)) {
            throw not_found("no bench in " + dir.string() + ": create one with `wqxtool --bench " + dir.string() +
                            " bench init`");
        }
        bench_ = std::make_unique<sim::Bench>(sim::Bench::open(dir));
    }
    return *bench_;
}

host::Host& Context::host() { return host::current(); }

std::string Context::store_failure() const {
    if (!sim_host_) return {};
    std::string text;
    for (const std::string& failure : sim_host_->store_failures()) text += (text.empty() ? "" : "\n") + failure;
    return text;
}

void Context::install_bench_host() {
    if (sim_host_) return;
    bench();
    // People and scripts wait in real time; only tests run the bench on a virtual clock.
    sim_host_ = std::make_unique<sim::SimHost>(std::move(*bench_), sim::ClockMode::Real);
    // The pointer still owns the moved-from Bench, which must not be handed out again.
    bench_.reset();
    host::install(sim_host_.get());
}

}  // namespace wqx::cli
