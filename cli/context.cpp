#include "context.h"

#include "errors.h"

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

}  // namespace wqx::cli
