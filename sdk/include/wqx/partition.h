/* Partition layouts and formatting: the six partition modes with their sizes, the mode
   change, the MBR/FAT formatter over a run of sectors, and the re-format of one region.
   Sizes are unsigned 32-bit counts of 512-byte sectors. */
#ifndef WQX_PARTITION_H
#define WQX_PARTITION_H

#include <stdint.h>

#include "wqx/types.h"

#include "wqx/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The partition modes, in the order the console lists them. */
enum {
    WQX_MODE_PUBLIC_ONLY = 0,            /* one LUN: public */
    WQX_MODE_PUBLIC_SECURITY = 1,        /* one LUN: public + security */
    WQX_MODE_CDROM_PUBLIC = 2,           /* CD-ROM unit, public */
    WQX_MODE_PUBLIC_PUBLIC_SECURITY = 3, /* independent public disk, public + security */
    WQX_MODE_CDROM_PUBLIC_SECURITY = 4,  /* CD-ROM unit, public + security */
    WQX_MODE_CDROM_ONLY = 5,             /* one LUN: CD-ROM unit */
    WQX_MODE_COUNT = 6
};

/* Regions of ReFormatPartition. */
enum {
    WQX_REGION_INDEPENDENT = 0, /* the independent public disk of mode 3, the only disk of mode 0 */
    WQX_REGION_PUBLIC = 1,
    WQX_REGION_SECURITY = 2
};

/* The console's text of a mode ("Mode-A : ..."), null above 5. */
WQX_API const char* GetPartitionModeText(int mode);
/* The console's text for a result of SetDiskCurrentMode ("Partition success, Please
   re-plug device!!", ...); "Partition fail" for 0 and every code it does not name. */
WQX_API const char* GetPartitionResultText(unsigned int result);
/* The console's text for a result of ReFormatPartition; "Re-Format Fail" for 0 and
   every code it does not name. */
WQX_API const char* GetReFormatResultText(int result);

/* The current mode (0 to 5) and sizes. Every output is set to 0 first (null outputs are
   skipped); 0 with all outputs 0 when the unit cannot be opened or a block cannot be
   read. `write_protect` is the older controllers' write-protect byte (0 on newer ones). */
WQX_API int GetDiskCurrentMode(uint32_t* total, uint32_t* public_size, uint32_t* security_size,
                               uint32_t* independent_size, uint32_t* reserved_size, uint8_t* write_protect,
                               char letter);
/* GetDiskCurrentMode's public, independent and reserved sizes; always 1. */
WQX_API int GetPartitionSizes(uint32_t* public_size, uint32_t* independent_size, uint32_t* reserved_size, char letter);
/* The sizes as the older controllers' records give them: 1 on success, 0 on failure. */
WQX_API int GetSecurityCapacity(uint32_t* security_size, uint32_t* public_size, uint32_t* reserved_size, char letter);

/* Repartitions the device into `mode` with the requested sizes (scaled to fit, the last
   region of each mode taking the rest) and formats every new region. What the new
   layout would show of the former security partition without a login is cleared
   first, when a password protected it (a password set with a non-zero length). Progress goes to `window` as WM_TASK_PROGRESS 0, 5, 6 (former security
   partition cleared; only when there was some to clear), 7, 10, each followed by a
   pump of the calling thread's messages; WQX_NO_WINDOW posts nothing. Result:
   WQX_RESULT_*; 18 also for a reserved size the records cannot hold (older
   controllers: 65,535 units of 1,024 sectors); 1 means the device must be re-plugged
   to show the new layout. */
WQX_API unsigned int SetDiskCurrentMode(uint32_t public_size, uint32_t security_size, uint32_t independent_size,
                                        uint32_t reserved_size, int mode, char letter, WQX_HWND window);

/* Formats one region of the current layout (WQX_REGION_*), leaving the layout, the
   password and every other region as they are. Result: 1, or 16 (CD-ROM only), 17 (not
   opened), 19 (write-protected), 20 (no such region in the current mode). */
WQX_API int ReFormatPartition(char letter, int region);

/* Writes an MBR with one active partition and a FAT12/16/32 volume over the run of
   `length` sectors from `start` of an open, locked record; `tracks` is the sectors per
   track (callers pass 32), `label` the volume label (null or "" for none). 1 when the
   layout was written; 0 when an essential write failed, or for a run too short to hold
   a volume (nothing is written then). */
WQX_API int MyFormat(DiskInfo* record, uint32_t start, uint32_t length, uint32_t tracks, const char* label);
/* Formats the whole unit behind the letter as one run. 1 when the volume was written;
   0 when nothing could be: no such unit, a CD-ROM unit, no answer to READ CAPACITY, too
   few sectors, or an essential write refused. */
WQX_API int FormatVolume(char letter);

/* What a whole-unit format came to (FormatLabelledVolume); only WQX_UNIT_FORMATTED
   wrote a complete volume. */
enum {
    WQX_UNIT_FORMATTED = 0,
    WQX_UNIT_NOT_OPENED = 1,    /* the letter is no unit of the controller */
    WQX_UNIT_CDROM = 2,         /* a CD-ROM unit: its blocks hold an image, not a disk */
    WQX_UNIT_NO_CAPACITY = 3,   /* no answer to READ CAPACITY: no medium, or a view of no sectors */
    WQX_UNIT_TOO_SMALL = 4,     /* too few sectors for an MBR track and a FAT volume; nothing written */
    WQX_UNIT_WRITE_REFUSED = 5, /* an essential write failed; the volume may be partly written */
    WQX_UNIT_BAD_LABEL = 6      /* FAT cannot store the volume label (FormatVolumeWithLabel); nothing written */
};
/* Formats the whole unit as one run with the volume label `label` (null or "" for none;
   the label rules of FormatVolumeWithLabel), telling why nothing (or not all) was
   written: a WQX_UNIT_* code. */
WQX_API int FormatLabelledVolume(char letter, const char* label);
/* 1 when a run of `length` sectors holds a FAT volume that MyFormat writes (with 32
   sectors per track: at least 73), else 0. */
WQX_API int RunHoldsFatVolume(uint32_t length);

/* ---- Volume utilities: they act on whatever the unit presents at the moment ---- */

/* Writes zeros over every sector of the unit, in pieces of 128 sectors, pumping the
   calling thread's messages after each. 1 when every sector was written; at the first
   refused piece it stops with 0, the sectors before it zeroed. */
WQX_API int EraseUnit(char letter);
/* EraseUnit telling `progress` (when not null) after each piece: the sectors written so
   far and the unit's sectors. */
WQX_API int EraseUnitWithProgress(char letter, WQX_ERASE_PROGRESS progress, void* context);
/* FormatVolume with a volume label: at most 11 characters, stored in upper case and
   padded with spaces; a label FAT cannot hold (a leading space, a control character,
   a byte above 0x7E, one of " * + , . / : ; < = > ? [ \ ] |) is refused with 0 and
   nothing written. */
WQX_API int FormatVolumeWithLabel(char letter, const char* label);
/* Formats the public view and, when a password is set, the security view (opened
   with the stored password and closed again). 1 after the passes; 0 when the unit
   cannot be opened or the security record read. */
WQX_API int FormatPublicAndSecurity(char letter);
/* Splits the unit into public and security (security `size` sectors) with the
   password (at most WQX_PASSWORD_MAX bytes), formats both views and restarts the
   device. A size of 0 removes the security partition and the password. Result:
   WQX_SETUP_DONE, or 0 (also for a longer password, with nothing written). */
WQX_API int CreateSecurityPartition(uint32_t size, const char* password, char letter);
/* Formats the public partition of the current layout, and only it, through a flat
   working configuration; the configuration goes back afterwards. 1 on success. */
WQX_API int FormatPublicDisk(char letter);
/* Writes a CD-ROM size and a reserved size (1,024-sector units) and a third size
   (sectors: the hidden file system's hex area) into the configuration, then formats
   the hidden file system when the reserved area is larger than the hex area. Result:
   WQX_SETUP_DONE, WQX_SETUP_CDROM_KEPT (an older device that already had a CD-ROM
   unit) or 0. */
WQX_API int SetPartitionSizes(uint32_t cdrom_units, uint32_t reserved_units, uint32_t hex_sectors, char letter);

/* count sectors at lba of an open record in pieces of 128 sectors; every piece is
   attempted. Non-zero when every piece succeeded. A run that does not lie inside the
   unit (lba + count beyond the size READ CAPACITY reports) returns 0 before the buffer
   is touched or any sector is sent. */
WQX_API int ReadSectors(DiskInfo* record, uint32_t lba, uint32_t count, void* buffer);
WQX_API int WriteSectors(DiskInfo* record, uint32_t lba, uint32_t count, const void* buffer);

/* Tells the controller to derive its units from the stored blocks again. */
WQX_API int ReloadDeviceConfig(DiskInfo* record);

#ifdef __cplusplus
}
#endif

#endif
