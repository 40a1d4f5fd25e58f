// The bench's locks between callers: caller.lock in the device's folder, so that every
// process using the bench sees one caller per device.
#pragma once

#include <memory>

#include "host/host.h"
#include "sim/machine/host_context.h"

namespace wqx::sim {

std::unique_ptr<host::DeviceLocks> make_sim_device_locks(HostContext& ctx);

}  // namespace wqx::sim
