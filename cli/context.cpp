#include "context.h"

#include <cstdint>
#include <utility>

#include "errors.h"
#include "wqx/bench_frontend.h"
#include "wqx/host.h"

namespace wqx::cli {

Context::Context(GlobalOptions options, Output& out) : options_(std::move(options)), out_(out) {}

// The library's workers still use the bench's host; then the machine's devices again.
Context::~Context() {
    if (!on_bench_host_) return;
    WQXWaitForWorkers();
    WQXUseMachineDevices();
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

std::string Context::store_failure() const {
    if (!on_bench_host_) return {};
    std::string text(WQXGetBenchFailures(nullptr, 0), '\0');
    if (text.empty()) return text;
    WQXGetBenchFailures(text.data(), static_cast<std::uint32_t>(text.size() + 1));
    return text;
}

void Context::install_bench_host() {
    if (on_bench_host_) return;
    bench();
    // The library's host runs the bench in real time, as people and scripts wait.
    if (WQXUseBench(bench_dir().string().c_str()) == 0) {
        throw not_found("the bench in " + bench_dir().string() + " cannot be opened");
    }
    on_bench_host_ = true;
}

}  // namespace wqx::cli
