// Calls on one unit, one at a time.
//
// LockWQXDisk takes its record's drive letter and UnLockWQXDisk gives it back, so the
// commands of two entry points on one unit never interleave. The thread that holds a
// letter may take it again (a procedure that opens its unit a second time); other
// threads wait until it is given back. The library's procedures lock one record at a
// time (a listing gives each unit back before the next), so waits cannot form a cycle
// unless a caller keeps two records locked at once.
#pragma once

namespace wqx::access {

void AcquireUnit(char letter);
// Gives back one hold of the calling thread; nothing when the thread holds no such letter.
void ReleaseUnit(char letter);

}  // namespace wqx::access
