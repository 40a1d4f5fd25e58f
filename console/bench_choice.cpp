#include "bench_choice.h"

#include "wqx/bench_frontend.h"

namespace wqx::console {

std::optional<std::string> BenchRefusal(const std::string& dir) {
    if (sim::Bench::exists(dir)) return std::nullopt;
    return "no bench in " + dir + ": create one with `wqxtool --bench " + dir + " bench init` and add a device with `wqxtool --bench " +
           dir + " bench add`";
}

}  // namespace wqx::console
