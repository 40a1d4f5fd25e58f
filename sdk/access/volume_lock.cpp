// LockWQXDisk / UnLockWQXDisk and keep-handle mode.
#include "access/volume_lock.h"

#include "access/access_state.h"
#include "access/diagnostics.h"
#include "access/transport.h"
#include "access/unit_lock.h"

namespace wqx::access {

int LockWQXDisk(DiskInfo& dinfo, int vistaFlag) {
    TraceText("LockWQXDisk In\r\n");
    dinfo.IsNewController = 0;
    dinfo.IsVariantController = 0;
    int result = 0;
    if (!AcquireUnit(dinfo.DriveLetter)) {
        // Another process has the device: no handle, so that no command reaches it.
        dinfo.hDisk = host::kInvalidHandle;
    } else {
        result = ActiveTransport().Lock(dinfo, vistaFlag);
    }
    TraceText("LockWQXDisk Exit\r\n");
    return result;
}

int UnLockWQXDisk(DiskInfo& dinfo, int vistaFlag) {
    TraceText("UnLockWQXDisk In\r\n");
    const int result = ActiveTransport().Unlock(dinfo, vistaFlag);
    ReleaseUnit(dinfo.DriveLetter);
    TraceText("UnLockWQXDisk Exit\r\n");
    return result;
}

void ReleaseSharedDiskHandle() {
    const host::Handle shared = state().SharedDiskHandle.exchange(host::kInvalidHandle);
    state().SharedDiskLetter = 0;
    if (!is_valid(shared)) return;
    host::Volumes& volumes = host::current().volumes();
    if (CheckRealWinVistaOS() != 0) volumes.unlock(shared);
    volumes.close(shared);
}

int SetKeepHandleMode(int on) {
    // A shared volume is never dropped without being closed.
    ReleaseSharedDiskHandle();
    state().KeepHandleMode = on == 1 ? 1 : 0;
    return 1;
}

}  // namespace wqx::access
