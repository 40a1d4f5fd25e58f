// Calls on one device, one at a time.
//
// LockWQXDisk takes its record's drive letter and UnLockWQXDisk gives it back, so the
// commands of two entry points on one device never interleave. Letters that a listing
// has seen share a serial number are one device and share one hold; a letter no listing
// has seen yet is held on its own. The thread that holds a device may take it again (a
// procedure that opens a unit a second time); other threads wait until it is given
// back. The library's procedures lock one record at a time (a listing gives each unit
// back before the next), so waits cannot form a cycle unless a caller keeps two records
// locked at once.
//
// Between processes the first hold of a device also takes the host's device lock
// (DeviceLocks), waiting for another process at most the device wait; the last release
// gives it back.
#pragma once

#include <cstdint>
#include <string_view>

namespace wqx::access {

// False, with nothing held, when another process kept the device for the whole device
// wait (the letter is kept for BusyDevice()).
bool AcquireUnit(char letter);
// Gives back the calling thread's last hold taken for `letter`; nothing when it has none.
void ReleaseUnit(char letter);

// What a listing found: the unit on `letter` belongs to the device with this serial
// text (an empty text tells nothing).
void NoteUnitDevice(char letter, std::string_view serial);

// How long the first hold waits for a device that another process holds, and who is
// told when such a wait begins (on the waiting thread; null: nobody).
inline constexpr std::uint32_t kDefaultDeviceWaitMs = 5000;
using DeviceWaitNotice = void (*)(void* context, char letter, std::uint32_t wait_ms);
void SetDeviceWait(std::uint32_t wait_ms, DeviceWaitNotice notice, void* context);
// The letter of the last device whose wait ran out since the last call, 0 when none:
// TakeBusyDevice() of access/device_refusal.h, per thread.

}  // namespace wqx::access
