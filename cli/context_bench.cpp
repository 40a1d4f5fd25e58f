// The context's bench: opened on first use, the library's host on it for the commands
// that need devices, and the rule for the files the tool writes.
#include <cstdlib>
#include <utility>

#include "context.h"
#include "errors.h"
#include "inner_call.h"
#include "wqx/bench_frontend.h"
#include "wqx/host.h"

namespace wqx::cli {

Context::Context(GlobalOptions options, Output& out) : options_(std::move(options)), out_(out) {}

// The library's workers still use the bench's host; then the machine's devices again.
Context::~Context() {
    if (!owns_host_) return;
    WQXWaitForWorkers();
    WQXUseMachineDevices();
}

sim::Bench& Context::bench() {
    if (!bench_) {
        const auto dir = bench_dir();
        if (const std::string problem = sim::Bench::access_problem(dir); !problem.empty()) {
            throw failed("the bench in " + dir.string() + " cannot be read: " + problem);
        }
        if (!sim::Bench::exists(dir)) {
            throw not_found("no bench in " + dir.string() + ": create one with `wqxtool --bench " + dir.string() +
                            " bench init`");
        }
        bench_ = std::make_unique<sim::Bench>(sim::Bench::open(dir));
    }
    return *bench_;
}

void Context::check_output(const std::filesystem::path& file) {
    if (options_.bench.empty()) return;
    try {
        bench().check_output(file);
    } catch (const sim::BenchError& e) {
        throw failed(e.what());
    }
}

std::string Context::store_failure() const {
    if (!on_bench_host_) return {};
    std::string text(WQXGetBenchFailures(nullptr, 0), '\0');
    if (text.size() <= failures_before_) return {};
    WQXGetBenchFailures(text.data(), static_cast<std::uint32_t>(text.size() + 1));
    // An earlier command's failures end with a line break before this one's.
    return text.substr(failures_before_ == 0 ? 0 : failures_before_ + 1);
}

void Context::install_bench_host() {
    if (on_bench_host_) return;
    // An inner call's caller opened the bench and installed its host: neither is done
    // again (the bench's document is read only by the commands that work on the bench).
    if (InnerCall::current() != nullptr && WQXIsOnBench() != 0) {
        failures_before_ = WQXGetBenchFailures(nullptr, 0);
        on_bench_host_ = true;
        return;
    }
    bench();
    // The library's bench host runs on the clock WQX_CLOCK names: --clock hands it over
    // (real time, as people and scripts wait, unless the caller asked for the virtual one).
    setenv("WQX_CLOCK", options_.clock.c_str(), 1);
    if (WQXUseBench(bench_dir().string().c_str()) == 0) {
        throw not_found("the bench in " + bench_dir().string() + " cannot be opened");
    }
    on_bench_host_ = true;
    owns_host_ = true;
}

}  // namespace wqx::cli
