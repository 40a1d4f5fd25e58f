// Locking a unit for commands: the volume handle, the file-system lock where one is
// needed, and the model check that selects the command variants.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "wqx/types.h"

namespace wqx::access {

// Opens the record's volume (or takes the legacy lock) and identifies the controller.
// vistaFlag 1 is passed by the operations that repartition, format or write the CD-ROM
// image: their volume is locked on OS major version 6 whatever its file system.
int LockWQXDisk(DiskInfo& dinfo, int vistaFlag);
int UnLockWQXDisk(DiskInfo& dinfo, int vistaFlag);

// Identifies the model from the PAR block; 1 for the newer controllers.
int CheckControllerModel(DiskInfo& dinfo);

int CheckRealWinVistaOS();
// 1 when the volume on `letter` carries an NTFS file system.
int DoCheckNTFS(char letter);

// Keep-handle mode: the volume opened by the first INQUIRY stays open for its letter
// and is reused by every lock until the mode is switched off.
int SetKeepHandleMode(int on);
// Closes the shared volume, if any.
void ReleaseSharedDiskHandle();

// The legacy family's lock of the logical volume on `letter`; `out` receives the lock
// handle (invalid when none could be had).
int LockLegacyVolume(host::Handle& out, char letter);
int UnlockLegacyVolume(host::Handle lock);

// Window-enumeration callback: closes the window when it is an Explorer folder window.
int CloseExplorerWindow(host::Window window, std::intptr_t parameter);

}  // namespace wqx::access
