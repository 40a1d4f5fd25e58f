// The bench group of a tool built without the bench.
#include "commands/groups.h"
#include "commands/unavailable.h"

namespace wqx::cli {

void add_bench_group(Registrar& registrar) {
    add_unavailable_group(registrar, "bench", "the virtual bench (not in this build)", bench_unavailable);
}

}  // namespace wqx::cli
