// The bench group of a tool built without the bench: `wqxtool bench ...` says why it
// cannot run.
#include "command.h"
#include "commands/groups.h"
#include "errors.h"

namespace wqx::cli {

void add_bench_group(Registrar& registrar) {
    CLI::App* group = registrar.app().add_subcommand("bench", "the virtual bench (not in this build)")->group("Commands");
    // Whatever follows is the bench command that cannot run: kept here, not handed up.
    group->fallthrough(false)->prefix_command();
    group->callback([&registrar] { registrar.select(Needs::Nothing, [](Context&) { throw bench_unavailable(); }); });
}

}  // namespace wqx::cli
