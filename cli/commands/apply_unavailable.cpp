// The recipe command of the Windows build, which does not have it yet: its checks read
// the units back through POSIX files and run fsck.fat.
#include "commands/groups.h"
#include "commands/unavailable.h"

namespace wqx::cli {

namespace {

CliError apply_unavailable() {
    return usage_error("apply is not available in this build of wqxtool: run its steps as single commands "
                       "(docs/recipes.md lists the command of each step)");
}

}  // namespace

void add_apply_group(Registrar& registrar) {
    add_unavailable_group(registrar, "apply", "apply a recipe to every unit (not in this build)", apply_unavailable);
}

}  // namespace wqx::cli
