// The bench choice of a console built without the bench: --bench (or WQX_BENCH) is
// refused with a message that says so.
#include "bench_choice.h"

namespace wqx::console {

std::optional<std::string> BenchRefusal(const std::string&) {
    return "the virtual bench is not available in this build of quelbrin: it drives this machine's devices only "
           "(leave out --bench and unset WQX_BENCH)";
}

}  // namespace wqx::console
