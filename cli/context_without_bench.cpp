// The context of a tool built without the bench: --bench (or WQX_BENCH) is refused
// with a message that says so, and the commands reach this machine's devices only.
#include <utility>

#include "context.h"
#include "errors.h"

// Nothing creates these here; their definitions only let the context's members go.
namespace wqx::sim {
class Bench {};
}  // namespace wqx::sim

namespace wqx::cli {

CliError bench_unavailable() {
    return usage_error("the virtual bench is not available in this build of wqxtool: it drives this machine's "
                       "devices only (leave out --bench and unset WQX_BENCH)");
}

Context::Context(GlobalOptions options, Output& out) : options_(std::move(options)), out_(out) {}

Context::~Context() = default;

sim::Bench& Context::bench() { throw bench_unavailable(); }

// Off a bench no file of the tool's may hurt a bench.
void Context::check_output(const std::filesystem::path&) {}

std::string Context::store_failure() const { return {}; }

void Context::install_bench_host() { throw bench_unavailable(); }

}  // namespace wqx::cli
