/* Identity of a device (serial number, USB ids, version code), read-only switching of
   single units, and raw commands. */
#ifndef WQX_IDENTITY_H
#define WQX_IDENTITY_H

#include <stdint.h>

#include "wqx/types.h"

#include "wqx/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Serial numbers are texts of at most 31 characters; buffers hold 32 bytes. */
#define WQX_SERIAL_BUFFER 32

/* 1 when the CID block of the drive's device was read; `buffer` then holds its serial
   text. 0 otherwise, with the first four bytes of the buffer zero. */
WQX_API int GetSerialNumber(char* buffer, char letter);
/* The same on a record the caller opened and locked; the result of the CID read. */
WQX_API int ReadSerialNumber(DiskInfo* record, char* buffer);
/* ReadSerialNumber widened to 16-bit characters into *text (room for 32), terminated. */
WQX_API int FormatSerialNumber(DiskInfo* record, uint16_t** text);
/* The device descriptor's ids; 1 once the drive was opened (ids 0 when the CID block
   cannot be read), 0 when it is no unit of the controller. */
WQX_API int GetVidPid(char letter, uint16_t* vid, uint16_t* pid);
WQX_API const char* GetVersionCode(void);
WQX_API const char* GetVersionCode2(void);

/* Read-only flag of unit `lun` of the first attached device whose serial text equals
   `serial` (units 0-7 on older controllers, 0-4 on newer ones; any other number is
   refused with 0 and nothing changes). The controller reloads its configuration, and a
   security disk that was open is logged in again. 1 when the flag was written. */
WQX_API int EnableLunReadOnly(const char* serial, int lun);
WQX_API int DisableLunReadOnly(const char* serial, int lun);
/* The same for the unit behind a drive letter: the letter's position among its
   device's letters selects the flag, and so does an open security disk, which shows
   behind the letter in place of its public part (a device without a password counts
   as showing its public part). */
WQX_API int EnableDiskReadOnly(char letter);
WQX_API int DisableDiskReadOnly(char letter);

/* The flash information block (512 bytes): `size` bytes of `buffer` are cleared and as
   much of the block as they hold is copied in. The result of the read. */
WQX_API int GetFlashInfo(void* buffer, char letter, uint32_t size);
/* One 16-byte command block on the drive's device with `length` bytes of data in or
   out; the command's result. */
WQX_API int SendDiskCommandIn(void* buffer, uint32_t length, const uint8_t* command_block, char letter);
WQX_API int SendDiskCommandOut(const void* buffer, uint32_t length, const uint8_t* command_block, char letter);

#ifdef __cplusplus
}
#endif

#endif
