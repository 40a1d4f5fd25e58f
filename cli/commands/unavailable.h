// A command group a build of the tool does not have: `wqxtool NAME ...` says why it
// cannot run.
#pragma once

#include "command.h"
#include "errors.h"

namespace wqx::cli {

inline void add_unavailable_group(Registrar& registrar, const char* name, const char* help, CliError (*why)()) {
    if (!registrar.wants(name)) return;
    CLI::App* group = registrar.app().add_subcommand(name, help)->group("Commands");
    // Whatever follows is the command that cannot run: kept here, not handed up.
    group->fallthrough(false)->prefix_command();
    group->callback([&registrar, why] { registrar.select(Needs::Nothing, [why](Context&) { throw why(); }); });
}

}  // namespace wqx::cli
