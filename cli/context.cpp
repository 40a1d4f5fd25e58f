#include "context.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "errors.h"
#include "wqx/access.h"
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
        install_device_wait();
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

std::string Context::library_failure() const {
    std::string text = store_failure();
    if (const std::string busy = busy_failure(); !busy.empty()) text += (text.empty() ? "" : "\n") + busy;
    return text;
}

namespace {

std::string seconds_text(double seconds) {
    std::ostringstream text;
    text << seconds << " s";
    return text.str();
}

void tell_waiting(void* context, char letter, std::uint32_t wait_ms) {
    static_cast<Output*>(context)->diagnostic("waiting up to " + seconds_text(wait_ms / 1000.0) + " for device " +
                                              std::string(1, letter) + ": another program is using it");
}

}  // namespace

void Context::install_device_wait() {
    WQXSetDeviceWait(static_cast<std::uint32_t>(options_.wait_seconds * 1000.0), tell_waiting, &out_);
}

std::string Context::busy_failure() const {
    const char letter = WQXTakeBusyDevice();
    if (letter == 0) return {};
    return "device " + std::string(1, letter) + " stayed in use by another program for " +
           seconds_text(options_.wait_seconds) + ": nothing was done to it (--wait SECONDS waits longer)";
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
    if (text.empty()) return text;
    WQXGetBenchFailures(text.data(), static_cast<std::uint32_t>(text.size() + 1));
    return text;
}

void Context::install_bench_host() {
    if (on_bench_host_) return;
    bench();
    // The library's bench host runs on the clock WQX_CLOCK names: --clock hands it over
    // (real time, as people and scripts wait, unless the caller asked for the virtual one).
    setenv("WQX_CLOCK", options_.clock.c_str(), 1);
    if (WQXUseBench(bench_dir().string().c_str()) == 0) {
        throw not_found("the bench in " + bench_dir().string() + " cannot be opened");
    }
    on_bench_host_ = true;
}

}  // namespace wqx::cli
