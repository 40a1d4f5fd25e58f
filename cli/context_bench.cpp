// The context's bench: opened on first use, and its simulated host installed as the
// library's host for the commands that need devices.
#include <utility>

#include "context.h"
#include "errors.h"
#include "wqx/bench_frontend.h"

namespace wqx::cli {

Context::Context(GlobalOptions options, Output& out) : options_(std::move(options)), out_(out) {}

Context::~Context() = default;

sim::Bench& Context::bench() {
    if (bench_host_) return bench_host_->bench();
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
    if (!bench_host_) return {};
    std::string text;
    for (const std::string& failure : sim::BenchStoreFailures()) text += (text.empty() ? "" : "\n") + failure;
    return text;
}

void Context::install_bench_host() {
    if (bench_host_) return;
    bench();
    // People and scripts wait in real time; only tests run the bench on a virtual clock.
    bench_host_ = sim::OpenBenchHost(std::move(*bench_), sim::ClockMode::Real);
    bench_.reset();
}

}  // namespace wqx::cli
