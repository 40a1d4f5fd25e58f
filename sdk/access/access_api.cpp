// The public entry points of the record frame.
#include "access/access_state.h"
#include "access/discovery.h"
#include "access/volume_lock.h"
#include "wqx/access.h"

extern "C" {

int EnumerateWQXDisks(void) { return wqx::EnumerateWQXDisks(); }

int OpenSpecificWQXDisk(DiskInfo* record, char letter, const char* vendor_filter, const char* product_filter) {
    return record != nullptr ? wqx::OpenSpecificWQXDisk(*record, letter, vendor_filter, product_filter) : 0;
}

int OpenWQXDiskByIndex(int index, DiskInfo* record) {
    return record != nullptr ? wqx::OpenWQXDiskByIndex(index, *record) : 0;
}

int CloseWQXDisk(DiskInfo* record) { return record != nullptr ? wqx::CloseWQXDisk(*record) : 1; }

int LockWQXDisk(DiskInfo* record, int vistaFlag) {
    return record != nullptr ? wqx::LockWQXDisk(*record, vistaFlag) : 0;
}

int UnLockWQXDisk(DiskInfo* record, int vistaFlag) {
    return record != nullptr ? wqx::UnLockWQXDisk(*record, vistaFlag) : 0;
}

int GetControllerFamilyCode(void) { return wqx::ControllerFamilyCode(); }

int SetKeepHandleMode(int on) { return wqx::SetKeepHandleMode(on); }

int CheckRealWinVistaOS(void) { return wqx::CheckRealWinVistaOS(); }

int DoCheckNTFS(char letter) { return wqx::DoCheckNTFS(letter); }

}  // extern "C"
