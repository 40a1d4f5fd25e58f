// The command groups of the tool, one file each.
#pragma once

namespace wqx::cli {

class Registrar;

void add_bench_group(Registrar& registrar);

// Every group, in the order `--help` lists them.
void add_all_groups(Registrar& registrar);

}  // namespace wqx::cli
