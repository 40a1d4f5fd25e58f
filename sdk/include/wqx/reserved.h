/* The reserved area: sectors outside every unit, reached only through the controller's
   reserved-sector commands (0xD3 read, 0xD4 write), numbered from 0. */
#ifndef WQX_RESERVED_H
#define WQX_RESERVED_H

#include <stdint.h>

#include "wqx/types.h"

#include "wqx/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* At most this many sectors travel in one command; longer transfers go in pieces. */
#define WQX_RESERVED_PIECE_SECTORS 128u

/* Transfers on a record the caller opened and locked. `buffer` holds count * 512 bytes.
   Nothing is checked against the area's size: the device refuses what lies beyond it.
   A read piece gets four attempts; a write piece one. The first piece that fails ends
   the transfer with 0, the pieces before it stay transferred. A count of 0 sends
   nothing and returns 1. */
WQX_API int ReadHiddenSectors(DiskInfo* record, uint32_t lba, void* buffer, uint32_t count);
WQX_API int WriteHiddenSectors(DiskInfo* record, uint32_t lba, const void* buffer, uint32_t count);

/* The same on the unit behind a drive letter (opened with the library's identity
   filters); 0 without sending anything when no unit of the controller has the letter. */
WQX_API int ReadHiddenArea(char letter, uint32_t lba, uint32_t count, void* buffer);
WQX_API int WriteHiddenArea(char letter, uint32_t lba, uint32_t count, const void* buffer);

/* Backup of reserved sector 0 of the first recognised device in the host file
   "C:\ResvBuffer.bin" (512 bytes, no header). The host maps that path: on the bench it
   lies inside the bench directory (host/C/ResvBuffer.bin), on this machine in the
   user's data directory ($XDG_DATA_HOME/wqx, else ~/.local/share/wqx).
   SaveResvBuffer returns the result of the sector read; a file that cannot be written
   does not change it. LoadResvBuffer refuses (0, nothing sent) when the file is missing
   or shorter than a sector. */
WQX_API int SaveResvBuffer(void);
WQX_API int LoadResvBuffer(void);

#ifdef __cplusplus
}
#endif

#endif
