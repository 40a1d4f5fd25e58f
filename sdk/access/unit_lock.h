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
#pragma once

#include <string_view>

namespace wqx::access {

void AcquireUnit(char letter);
// Gives back the calling thread's last hold taken for `letter`; nothing when it has none.
void ReleaseUnit(char letter);

// What a listing found: the unit on `letter` belongs to the device with this serial
// text (an empty text tells nothing).
void NoteUnitDevice(char letter, std::string_view serial);

}  // namespace wqx::access
