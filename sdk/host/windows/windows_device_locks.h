// This machine's locks between callers on Windows: one named mutex per device in the
// session's namespace ("Local\wqx-device-<key>", the key of device_key.h from the USB
// device's port and serial), so that every process of the session sees one caller per
// device whatever letter it came by.
//
// A mutex rather than a locked file: a mutex whose owning thread ends, with its process
// or alone, is abandoned at once and the next wait takes it, where the system gives back
// a dead process's file locks in its own time; and it needs no folder that can be
// missing or read-only. A mutex belongs to the thread that took it, and a device may be
// given back by another thread than the one that took it, so each held mutex has a
// helper thread of its own that takes it and gives it back.
#pragma once

#include <memory>
#include <string>

#include "host/device_holds.h"
#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

std::unique_ptr<DeviceLocks> make_windows_device_locks(const Win32Api& api);

// The mutex's name for a device key.
std::string device_mutex_name(const std::string& key);

// One attempt, without waiting, at the mutex of `key`: nullptr while another thread or
// process holds it. Where the mutex cannot be had at all (a name taken by another kind
// of object or user), the caller goes on unlocked and is told once.
std::unique_ptr<HeldLock> try_device_mutex(const Win32Api& api, const std::string& key);

}  // namespace wqx::host::windows_host
