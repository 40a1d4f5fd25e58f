// The exported volume lock: LockDisk / UnLockDisk on the export drive letter.
#include "access/access_state.h"
#include "access/letters.h"
#include "access/volume_lock.h"
#include "wqx/access.h"

namespace {

using wqx::access::is_valid;
using wqx::access::state;

// LockDisk and UnLockDisk both decide by this test and evaluate it afresh, so the export letter
// has to stay the same between the two calls.
bool NeedsExportLock(char letter) {
    return wqx::access::DoCheckNTFS(letter) != 0 || wqx::access::CheckRealWinVistaOS() != 0;
}

}  // namespace

extern "C" {

void SetExportDriveLetter(char letter) {
    letter = wqx::access::UpperLetter(letter);
    // Anything but a drive letter is stored as 0, which makes LockDisk skip the device and hand
    // out an invalid handle.
    state().ExportDriveLetter = wqx::access::IsDriveLetter(letter) ? letter : 0;
}

char GetExportDriveLetter(void) { return state().ExportDriveLetter; }

// The return value depends on the mode: with `legacy` set it is LockLegacyVolume's result cast to
// a handle, and the lock itself goes to `lock_handle`; otherwise it is the opened volume, also
// stored in `volume`. Either pointer may be null.
WQX_HANDLE LockDisk(int legacy, WQX_HANDLE* volume, WQX_HANDLE* lock_handle) {
    const char letter = state().ExportDriveLetter;
    if (legacy != 0) {
        WQX_HANDLE lock = WQX_INVALID_HANDLE;
        const int result = wqx::access::IsDriveLetter(letter) ? wqx::access::LockLegacyVolume(lock, letter) : 0;
        if (lock_handle != nullptr) *lock_handle = lock;
        return static_cast<WQX_HANDLE>(result);
    }
    wqx::host::Volumes& volumes = wqx::host::current().volumes();
    const WQX_HANDLE handle = wqx::access::IsDriveLetter(letter) ? volumes.open(letter) : WQX_INVALID_HANDLE;
    if (is_valid(handle) && NeedsExportLock(letter)) volumes.lock(handle);
    if (volume != nullptr) *volume = handle;
    return handle;
}

void UnLockDisk(int legacy, WQX_HANDLE volume, WQX_HANDLE) {
    // In this mode the volume or lock stays held after the call.
    if (state().KeepHandleMode != 0) return;
    wqx::host::Volumes& volumes = wqx::host::current().volumes();
    if (legacy != 0) {
        // The exchange takes the shared handle and invalidates it in one step, so a second call
        // returns early instead of closing it twice.
        const WQX_HANDLE lock = state().SharedLockHandle.exchange(WQX_INVALID_HANDLE);
        if (!is_valid(lock)) return;
        wqx::access::UnlockLegacyVolume(lock);
        volumes.close(lock);
        return;
    }
    if (!is_valid(volume)) return;
    if (NeedsExportLock(state().ExportDriveLetter)) volumes.unlock(volume);
    volumes.close(volume);
}

}  // extern "C"
