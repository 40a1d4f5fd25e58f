// System facet of the simulated machine: version from the bench's family, drive types
// from the plugged units, file-system names from the units' own sectors.
#pragma once

#include "sim/machine/host_context.h"

namespace wqx::sim {

class SimSystem final : public host::System {
public:
    explicit SimSystem(HostContext& context) : ctx_(context) {}

    host::OsVersion os_version() override;
    host::DriveType drive_type(char letter) override;
    bool volume_file_system(char letter, std::string& name) override;
    std::vector<host::UnitNames> unit_names() override;

private:
    HostContext& ctx_;
};

}  // namespace wqx::sim
