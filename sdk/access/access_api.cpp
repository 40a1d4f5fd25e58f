// The public entry points of the record frame.
#include "access/access_state.h"
#include "access/discovery.h"
#include "access/volume_lock.h"
#include "wqx/access.h"

extern "C" {

int EnumerateWQXDisks(void) { return wqx::access::EnumerateWQXDisks(); }

// The inner functions take the record by reference, so a null pointer has to be stopped here and
// yields 0. The letter and both filters are passed on unchecked.
int OpenSpecificWQXDisk(DiskInfo* record, char letter, const char* vendor_filter, const char* product_filter) {
    return record != nullptr ? wqx::access::OpenSpecificWQXDisk(*record, letter, vendor_filter, product_filter) : 0;
}

int OpenWQXDiskByIndex(int index, DiskInfo* record) {
    return record != nullptr ? wqx::access::OpenWQXDiskByIndex(index, *record) : 0;
}

// A null record yields 1 here, where the other record functions yield 0, so closing nothing does
// not return the value they give for a missing record.
int CloseWQXDisk(DiskInfo* record) { return record != nullptr ? wqx::access::CloseWQXDisk(*record) : 1; }

int LockWQXDisk(DiskInfo* record, int vistaFlag) {
    return record != nullptr ? wqx::access::LockWQXDisk(*record, vistaFlag) : 0;
}

// As with locking, a null record returns 0 without reaching the inner function.
int UnLockWQXDisk(DiskInfo* record, int vistaFlag) {
    return record != nullptr ? wqx::access::UnLockWQXDisk(*record, vistaFlag) : 0;
}

int GetControllerFamilyCode(void) { return wqx::access::ControllerFamilyCode(); }

int SetKeepHandleMode(int on) { return wqx::access::SetKeepHandleMode(on); }

int CheckRealWinVistaOS(void) { return wqx::access::CheckRealWinVistaOS(); }

int DoCheckNTFS(char letter) { return wqx::access::DoCheckNTFS(letter); }

}  // extern "C"
