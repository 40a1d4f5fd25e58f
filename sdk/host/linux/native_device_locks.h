// This machine's locks between callers: one lock file per device in the user's runtime
// directory, named for the device's USB port path and serial number, so that every
// process of the user sees one caller per device whatever letter it came by.
#pragma once

#include <memory>

#include "host/host.h"
#include "host/linux/unit_directory.h"

namespace wqx::host::linux_host {

std::unique_ptr<DeviceLocks> make_native_device_locks(UnitDirectory& units);

// The lock file's name for a device: its key (device_key.h) and ".lock".
std::string device_lock_name(const NativeUnit& unit);

}  // namespace wqx::host::linux_host
