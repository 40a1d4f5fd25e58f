// LockWQXDisk / UnLockWQXDisk and keep-handle mode.
#include "access/volume_lock.h"

#include "access/access_state.h"
#include "access/diagnostics.h"
#include "access/unit_lock.h"

namespace wqx::access {

namespace {

// NTFS holds its volume open under the library's feet unless it is locked; the
// operations that rewrite a whole unit also lock it on OS major version 6.
bool NeedsVolumeLock(char letter, int vistaFlag) {
    return DoCheckNTFS(letter) != 0 || (vistaFlag != 0 && CheckRealWinVistaOS() != 0);
}

bool UsesSharedDisk(const DiskInfo& dinfo) {
    return state().KeepHandleMode != 0 && is_valid(state().SharedDiskHandle) &&
           state().SharedDiskLetter == dinfo.DriveLetter;
}

int LockVolume(DiskInfo& dinfo, int vistaFlag) {
    host::Volumes& volumes = host::current().volumes();
    const host::Handle handle = volumes.open(dinfo.DriveLetter);
    int result = 0;
    if (is_valid(handle)) {
        if (NeedsVolumeLock(dinfo.DriveLetter, vistaFlag)) volumes.lock(handle);
        result = 1;
    }
    dinfo.hDisk = handle;
    dinfo.IsNewController = CheckControllerModel(dinfo) != 0 ? 1 : 0;
    return result;
}

int UnlockLegacy(DiskInfo& dinfo) {
    if (state().KeepHandleMode != 0) return 1;
    if (!is_valid(dinfo.hLockHandle)) return 0;
    const int result = UnlockLegacyVolume(dinfo.hLockHandle);
    host::current().volumes().close(dinfo.hLockHandle);
    if (state().SharedLockHandle == dinfo.hLockHandle) state().SharedLockHandle = host::kInvalidHandle;
    dinfo.hLockHandle = host::kInvalidHandle;
    return result;
}

int UnlockVolume(DiskInfo& dinfo, int vistaFlag) {
    if (!is_valid(dinfo.hDisk)) return 0;
    host::Volumes& volumes = host::current().volumes();
    if (NeedsVolumeLock(dinfo.DriveLetter, vistaFlag)) volumes.unlock(dinfo.hDisk);
    volumes.close(dinfo.hDisk);
    dinfo.hDisk = host::kInvalidHandle;
    return 1;
}

}  // namespace

int LockWQXDisk(DiskInfo& dinfo, int vistaFlag) {
    TraceText("LockWQXDisk In\r\n");
    dinfo.IsNewController = 0;
    dinfo.IsVariantController = 0;
    int result = 0;
    if (!AcquireUnit(dinfo.DriveLetter)) {
        // Another process has the device: no handle, so that no command reaches it.
        dinfo.hDisk = host::kInvalidHandle;
    } else if (state().AspiMode != 0 || UsesSharedDisk(dinfo)) {
        // No model check: the family code keeps its value.
        dinfo.SerialDescOffset = 0;
        dinfo.AltDescOffset = 0;
        if (state().AspiMode != 0) {
            result = LockLegacyVolume(dinfo.hLockHandle, dinfo.DriveLetter);
        } else {
            dinfo.hDisk = state().SharedDiskHandle;
            result = 1;
        }
    } else {
        result = LockVolume(dinfo, vistaFlag);
    }
    TraceText("LockWQXDisk Exit\r\n");
    return result;
}

int UnLockWQXDisk(DiskInfo& dinfo, int vistaFlag) {
    TraceText("UnLockWQXDisk In\r\n");
    int result = 0;
    if (state().AspiMode != 0) {
        result = UnlockLegacy(dinfo);
    } else if (state().KeepHandleMode != 0) {
        // The shared volume stays open; a volume of another letter is released as usual.
        if (dinfo.hDisk != state().SharedDiskHandle) UnlockVolume(dinfo, vistaFlag);
        result = 1;
    } else {
        result = UnlockVolume(dinfo, vistaFlag);
    }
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
