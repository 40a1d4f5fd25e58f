/* Device access: discovery, the record frame, drive lists and plug management. */
#ifndef WQX_ACCESS_H
#define WQX_ACCESS_H

#include <stdint.h>

#include "wqx/types.h"

#include "wqx/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Threads ----------------------------------------------------------------------
   Any entry point may be called from any thread. What a lock finds out about its
   controller (the family code and model name that choose the command variants) is
   kept per thread: a record is opened, locked, used, unlocked and closed on one
   thread, so calls on different devices from different threads run side by side and
   each sees its own device. Calls on one device are serialised: LockWQXDisk holds the
   record's device until UnLockWQXDisk on the same thread; another thread that locks a
   letter of that device meanwhile waits (the holding thread may lock it again). The
   letters of one device are known from the last listing (GetSysInfo, the drive lists)
   that saw them share a serial number; until a listing has seen a letter, it is held
   on its own. The identity filters, the device table and keep-handle mode stay
   library-wide.

   Between processes, every entry point holds its device for its whole run (from before
   it opens its record until after it closes it; a worker from its start to its end),
   and so does a caller's record from OpenSpecificWQXDisk to CloseWQXDisk and from
   LockWQXDisk to UnLockWQXDisk: on the bench through a lock in the
   device's folder, on Linux through a lock file per device (USB port path and serial)
   in the user's runtime directory. A caller that finds the device held by another
   process waits for it, at most the device wait; when the wait runs out, the entry
   point fails as for an absent device without sending it anything (LockWQXDisk returns
   0 and leaves no handle), and WQXTakeBusyDevice names the device. */

/* How long an entry point waits for a device that another process holds, in
   milliseconds (default 5000; 0 does not wait), and who is told when such a wait
   begins: `notice` runs on the waiting thread with the drive letter and the wait
   (null: nobody is told). */
typedef void (*WQX_DEVICE_WAIT_NOTICE)(void* context, char letter, uint32_t wait_ms);
WQX_API void WQXSetDeviceWait(uint32_t milliseconds, WQX_DEVICE_WAIT_NOTICE notice, void* context);
/* The drive letter of the last device whose wait ran out since the last call, 0 when
   none. Per thread, as WQXTakeDeviceRefusal below: the calling thread's waits and those
   of the workers the library started for it. */
WQX_API char WQXTakeBusyDevice(void);

/* What a unit answered to the last command it refused since the last call: its SCSI
   status and, for a check condition, the sense key, additional sense code and
   qualifier (all 0 where the request form asks for no sense data, as the direct
   sector request). Returns 1 and fills `refusal` (null: only forgets it), 0 when no
   unit refused a command since. Per thread: each thread takes what the commands it
   sent were refused (a worker the library starts for an operation, as UpdateISO's or
   the hidden store's, counts as the thread that started it), so threads working on
   several devices at once never see each other's answers. A caller takes it once
   before an operation and again after its failure, on the same thread; a caller that
   runs a library worker function on a thread of its own takes that thread's there. A
   command that never reached a unit leaves nothing here. */
typedef struct WQX_DEVICE_REFUSAL {
    uint8_t status;
    uint8_t sense_key;
    uint8_t asc;
    uint8_t ascq;
} WQX_DEVICE_REFUSAL;
WQX_API int WQXTakeDeviceRefusal(WQX_DEVICE_REFUSAL* refusal);
/* The standard names of a status ("CHECK CONDITION"), a sense key ("ILLEGAL
   REQUEST") and an additional sense code and qualifier ("Invalid command operation
   code"); an empty text for a value the library does not know. */
WQX_API const char* WQXScsiStatusName(uint8_t status);
WQX_API const char* WQXSenseKeyName(uint8_t key);
WQX_API const char* WQXAdditionalSenseName(uint8_t asc, uint8_t ascq);

/* ---- Records: open, lock, unlock, close ---------------------------------------- */

/* Number of recognised units (fills the library's device table). */
WQX_API int EnumerateWQXDisks(void);
/* 1 when `letter` is a unit of the controller that passes the filters (empty or null:
   no filter). The record is then opened; pair it with CloseWQXDisk. */
WQX_API int OpenSpecificWQXDisk(DiskInfo* record, char letter, const char* vendor_filter, const char* product_filter);
/* Opens the index-th unit of a fresh enumeration (letter order from D; on the legacy
   family the device table's order); 0 for an index past the units found. */
WQX_API int OpenWQXDiskByIndex(int index, DiskInfo* record);
WQX_API int CloseWQXDisk(DiskInfo* record);
/* vistaFlag 1 for operations that rewrite a whole unit (repartition, format, image). */
WQX_API int LockWQXDisk(DiskInfo* record, int vistaFlag);
WQX_API int UnLockWQXDisk(DiskInfo* record, int vistaFlag);
/* The controller family code the calling thread's last lock found (0, 5, 9, 17; 3 after
   discovery of a lower-case signature). */
WQX_API int GetControllerFamilyCode(void);
/* on = 1: the volume of the first INQUIRY stays open and is reused by every lock of its
   letter; any other value closes it. Always 1. */
WQX_API int SetKeepHandleMode(int on);
WQX_API int CheckRealWinVistaOS(void);
WQX_API int DoCheckNTFS(char letter);

/* ---- Exported volume lock -------------------------------------------------------- */

/* The drive letter LockDisk and UnLockDisk work on; 0 (the initial value) makes them fail. */
WQX_API void SetExportDriveLetter(char letter);
WQX_API char GetExportDriveLetter(void);
/* legacy non-zero: the legacy volume lock, result 1/0, the lock handle in *lock_handle.
   Otherwise the volume handle, also stored in *volume (WQX_INVALID_HANDLE on failure). */
WQX_API WQX_HANDLE LockDisk(int legacy, WQX_HANDLE* volume, WQX_HANDLE* lock_handle);
WQX_API void UnLockDisk(int legacy, WQX_HANDLE volume, WQX_HANDLE unused);

/* ---- System information and drive lists ------------------------------------------ */
/* The letter outputs are written without a terminator; room for WQX_DEVICE_TABLE_SIZE
   letters is always enough. */

/* Letters of the recognised units whose CID texts equal the given vendor and product
   (null: any). Sets the library's identity filters. Returns the number of letters. */
WQX_API int GetSysInfo(char* letters, const char* vendor, const char* product);
WQX_API int ListCdromDrives(char* letters);
WQX_API int ListDiskDrives(char* letters);
/* The other letter of the letter's device, the letter itself when it has one, 0 when
   no device holds it. */
WQX_API char GetPartnerLetter(char letter);
/* GetPartnerLetter, but 0 when that is the letter itself. */
WQX_API char GetOtherDriveLetter(char letter);
/* 1-based position of the letter's device; the number of devices when none holds it. */
WQX_API int GetDeviceOrdinal(char letter);

/* One unit of the drive lists, with what the lists tell about it. */
typedef struct WqxDriveEntry {
    char Letter;
    char Partner;    /* GetPartnerLetter of the letter */
    int32_t Ordinal; /* GetDeviceOrdinal of the letter (1-based) */
    uint8_t IsCdrom; /* listed by ListCdromDrives */
    uint8_t IsDisk;  /* listed by ListDiskDrives */
} WqxDriveEntry;

/* Every unit of the grouping the drive lists share, device by device in the lists'
   order, from one pass over the units. Returns the number of entries written (at most
   `room`). */
WQX_API int GetDriveEntries(WqxDriveEntry* entries, int room);

/* What one unit tells about its device. */
typedef struct WqxDiskIdentity {
    char Model[9];      /* "WQ4190A", "4190QT"; empty when the controller names none */
    int32_t FamilyCode; /* the family code the lock found */
    uint8_t IsNewController;
    uint8_t IsVariantController;
    uint8_t CidRead; /* 0: the CID could not be read; the fields below are empty */
    char Vendor[64]; /* the CID's USB strings */
    char Product[64];
    char Serial[32];
    uint16_t VendorId; /* the CID's device descriptor */
    uint16_t ProductId;
} WqxDiskIdentity;

/* 1 when `letter` is a unit of the controller (it was opened and locked), 0 when it is
   not (the record is then cleared). */
WQX_API int GetDiskIdentity(char letter, WqxDiskIdentity* identity);

/* ---- Plug management --------------------------------------------------------------- */

/* Restarts the device of `letter` (its units go and come back). 1 when the restart was
   requested and no system error is pending. */
WQX_API int RestartDevice(char letter);
/* Restart and removal act on the device behind the letter itself: the one whose
   instance id carries the ids and the whole serial of the letter's CID block. When no
   device, or more than one, carries it, nothing is done. */
/* Safe removal of the device of `letter`; 1 when it was ejected (on the legacy family:
   its device node disabled and removed). */
WQX_API int EjectDiskDevice(char letter);
/* EjectDiskDevice without its result. */
WQX_API void SafeRemoveDisk(char letter);
/* Ejects the ordinal-th (1-based) device of the controller. */
WQX_API int EjectDevice(int ordinal);
/* Disables and removes the first mass-storage device of the tree, whatever its letter. */
WQX_API int RemoveLegacyMassStorage(void);
/* Removes (remove != 0) or only finds every device of the controller, present or not. */
WQX_API int RemoveWQXDevices(int remove);
WQX_API int RescanDevices(void);
WQX_API int RemoveAndRescan(void);
/* on != 0 and not registered: registers `window` for volume arrival and removal notices;
   every other call removes an existing registration. */
WQX_API void RegisterDiskNotification(int on, WQX_HWND window);
/* Hides (hide != 0) or shows the letter in the shell. */
WQX_API int HideDriveLetter(char letter, int hide);
/* Tells the shell's file views that the contents of the letter's drive changed (after a
   login or logout of its security disk); 0 or any other non-letter: the views of every
   drive. */
WQX_API void RefreshDriveInShell(char letter);

#ifdef __cplusplus
}
#endif

#endif
