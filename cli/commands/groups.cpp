#include "commands/groups.h"

namespace wqx::cli {

namespace {

using AddGroup = void (*)(Registrar&);

// A new group adds its line here.
constexpr AddGroup kGroups[] = {
    add_bench_group,  add_list_group,     add_drives_group, add_plug_group,       add_security_group,
    add_info_group,   add_identity_group, add_cdrom_group,  add_reserved_group,   add_partition_group,
    add_volume_group, add_zone_group,     add_fs_group,     add_controller_group, add_apply_group,
};

}  // namespace

void add_all_groups(Registrar& registrar) {
    for (const AddGroup add : kGroups) add(registrar);
}

}  // namespace wqx::cli
