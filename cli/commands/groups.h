// The command groups of the tool, one file each.
#pragma once

namespace wqx::cli {

class Registrar;

void add_bench_group(Registrar& registrar);
void add_list_group(Registrar& registrar);
void add_drives_group(Registrar& registrar);
void add_plug_group(Registrar& registrar);
void add_security_group(Registrar& registrar);
void add_info_group(Registrar& registrar);
void add_identity_group(Registrar& registrar);
void add_cdrom_group(Registrar& registrar);
void add_reserved_group(Registrar& registrar);
void add_partition_group(Registrar& registrar);
void add_volume_group(Registrar& registrar);
void add_zone_group(Registrar& registrar);
void add_fs_group(Registrar& registrar);
void add_controller_group(Registrar& registrar);
void add_apply_group(Registrar& registrar);

// Every group, in the order `--help` lists them.
void add_all_groups(Registrar& registrar);

}  // namespace wqx::cli
