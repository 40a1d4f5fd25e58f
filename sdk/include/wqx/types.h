/* Records shared by the device library and its callers. Plain C layout. */
#ifndef WQX_TYPES_H
#define WQX_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque, pointer-sized handles. 0 and the all-bits-set value mean "none". */
typedef uintptr_t WQX_HANDLE;
typedef uintptr_t WQX_HWND;
#define WQX_INVALID_HANDLE ((WQX_HANDLE) ~(uintptr_t)0)
#define WQX_NO_WINDOW ((WQX_HWND)0)

#define WQX_SECTOR_SIZE 512u
#define WQX_CDROM_BLOCK_SIZE 2048u
#define WQX_DEVICE_TABLE_SIZE 20

/* The record of one opened unit. Filled by the opens, completed by the lock. */
typedef struct DiskInfo {
    uint8_t AdapterId;       /* ASPI host adapter (legacy family) */
    uint8_t TargetId;        /* ASPI target id */
    WQX_HANDLE hAspiLibrary; /* loaded ASPI library (legacy family) */
    WQX_HANDLE hLockHandle;  /* legacy volume-lock device, WQX_INVALID_HANDLE when none */
    WQX_HANDLE hDisk;        /* volume handle, WQX_INVALID_HANDLE when closed */
    uint32_t Lun;            /* SCSI LUN (legacy family) */
    char DriveLetter;
    uint8_t IsNewController;     /* family 9-15 or 16-18 */
    uint8_t IsDiskUnit;          /* device-table entries of the legacy family: 1 disk, 0 CD-ROM */
    uint8_t IsVariantController; /* model 4172 with suffix D/G/d/g */
    int32_t SerialDescOffset;    /* 0 or 32: shift of the string descriptors in the CID block */
    uint32_t AltDescOffset;      /* 0 or 58 */
} DiskInfo;

/* The 16-byte SCSI command block. */
typedef struct CommandBlock {
    uint8_t bytes[16];
} CommandBlock;

#define WQX_NAME_LENGTH 260
#define WQX_FILTER_LENGTH 64

/* Parameter block handed to the library's worker threads and blocking forms. */
typedef struct ThreadDataStruct {
    char Name[WQX_NAME_LENGTH];
    uint32_t Size;
    uint32_t Offset;
    char HostPath[WQX_NAME_LENGTH];
    void* Buffer;
    WQX_HWND Window;
    char DriveLetter;
    char VendorFilterCopy[WQX_FILTER_LENGTH];
    char ProductFilterCopy[WQX_FILTER_LENGTH];
    int32_t Started;
} ThreadDataStruct;

/* Told during a long overwrite (EraseUnitWithProgress, the retry limit's wipe): the
   sectors written so far and the sectors to write. */
typedef void (*WQX_ERASE_PROGRESS)(void* context, uint64_t done, uint64_t total);

#ifdef __cplusplus
}
#endif

#endif
