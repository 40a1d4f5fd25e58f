// The legacy family's plug-and-play registry keys, generated from the plugged devices:
// per unit a DynData "Config Manager\Enum\<n>" key whose "HardWareKey" names a
// LocalMachine "Enum\<hardware key>" key with the unit's class, drive letter, SCSI
// LUN and target.
#pragma once

#include <span>
#include <vector>

#include "sim/machine/bench.h"
#include "sim/machine/registry_keys.h"

namespace wqx::sim {

// `plugged` in plug order (adapter order). Within a device the disk units come before
// the CD-ROM unit, LUN order otherwise: the legacy walk numbers a device's keys from
// its disk unit.
std::vector<RegistryKey> legacy_enum_keys(std::span<const BenchDevice> plugged);

}  // namespace wqx::sim
