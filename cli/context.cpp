#include "context.h"

#include <cstdint>
#include <sstream>
#include <utility>

#include "device_answer.h"
#include "errors.h"
#include "inner_call.h"
#include "wqx/access.h"

namespace wqx::cli {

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

// An inner call's wait is told to its own command's output; the library's setting holds
// the calling command's.
void tell_waiting(void* context, char letter, std::uint32_t wait_ms) {
    const InnerCall* call = InnerCall::current();
    Output* out = call != nullptr && call->output != nullptr ? call->output : static_cast<Output*>(context);
    out->diagnostic("waiting up to " + seconds_text(wait_ms / 1000.0) + " for device " +
                                              std::string(1, letter) + ": another program is using it");
}

}  // namespace

void Context::install_device_wait() {
    if (InnerCall* call = InnerCall::current()) {
        call->output = &out_;
        return;
    }
    WQXSetDeviceWait(static_cast<std::uint32_t>(options_.wait_seconds * 1000.0), tell_waiting, &out_);
}

std::string Context::busy_failure() const {
    const char letter = take_busy_device();
    if (letter == 0) return {};
    return "device " + std::string(1, letter) + " stayed in use by another program for " +
           seconds_text(options_.wait_seconds) + ": nothing was done to it (--wait SECONDS waits longer)";
}

}  // namespace wqx::cli
