// The public entry points of the record frame.
#include "access/access_state.h"
#include "access/device_refusal.h"
#include "access/discovery.h"
#include "access/unit_lock.h"
#include "access/volume_lock.h"
#include "host/sense_data.h"
#include "wqx/access.h"

extern "C" {

int EnumerateWQXDisks(void) { return wqx::access::EnumerateWQXDisks(); }

// A caller's record holds its device from before the open to after the close, as the
// library's own entry points do.
int OpenSpecificWQXDisk(DiskInfo* record, char letter, const char* vendor_filter, const char* product_filter) {
    if (record == nullptr || !wqx::access::AcquireUnit(letter)) return 0;
    const int opened = wqx::access::OpenSpecificWQXDisk(*record, letter, vendor_filter, product_filter);
    if (opened == 0) wqx::access::ReleaseUnit(letter);
    return opened;
}

int OpenWQXDiskByIndex(int index, DiskInfo* record) {
    return record != nullptr ? wqx::access::OpenWQXDiskByIndex(index, *record) : 0;
}

int CloseWQXDisk(DiskInfo* record) {
    if (record == nullptr) return 1;
    const char letter = record->DriveLetter;
    const int closed = wqx::access::CloseWQXDisk(*record);
    wqx::access::ReleaseUnit(letter);
    return closed;
}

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

void WQXSetDeviceWait(uint32_t milliseconds, WQX_DEVICE_WAIT_NOTICE notice, void* context) {
    wqx::access::SetDeviceWait(milliseconds, notice, context);
}

char WQXTakeBusyDevice(void) { return wqx::access::TakeBusyDevice(); }

int WQXTakeDeviceRefusal(WQX_DEVICE_REFUSAL* refusal) {
    wqx::access::Refusal taken;
    if (!wqx::access::TakeRefusal(taken)) return 0;
    if (refusal != nullptr) *refusal = WQX_DEVICE_REFUSAL{taken.status, taken.sense_key, taken.asc, taken.ascq};
    return 1;
}

const char* WQXScsiStatusName(uint8_t status) { return wqx::host::scsi_status_name(status); }

const char* WQXSenseKeyName(uint8_t key) { return wqx::host::sense_key_name(key); }

const char* WQXAdditionalSenseName(uint8_t asc, uint8_t ascq) { return wqx::host::additional_sense_name(asc, ascq); }

}  // extern "C"
