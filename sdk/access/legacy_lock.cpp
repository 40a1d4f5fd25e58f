// The legacy family's volume lock. The host's volume facet carries it: on that family
// a volume lock is the system's logical-volume lock of the drive.
#include "access/access_state.h"
#include "access/volume_lock.h"

namespace wqx::access {

int LockLegacyVolume(host::Handle& out, char letter) {
    AccessState& s = state();
    if (s.KeepHandleMode != 0 && is_valid(s.SharedLockHandle)) {
        out = s.SharedLockHandle;
        return 1;
    }
    host::Volumes& volumes = host::current().volumes();
    const host::Handle handle = volumes.open(letter);
    s.SharedLockHandle = handle;
    out = handle;
    if (!is_valid(handle)) {
        out = host::kInvalidHandle;
        return 0;
    }
    return volumes.lock(handle) ? 1 : 0;
}

int UnlockLegacyVolume(host::Handle lock) { return host::current().volumes().unlock(lock) ? 1 : 0; }

}  // namespace wqx::access
