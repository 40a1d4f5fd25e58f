/* Identity of a device (serial number, USB ids, version code), read-only switching of
   single units, raw commands, further controller commands and the direct FAT32
   formatter. */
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

/* ---- Further controller commands ------------------------------------------------
   The functions below that take a record work on one the caller opened and locked
   (OpenSpecificWQXDisk, LockWQXDisk) and open, lock or close nothing themselves. A
   null record, or one whose volume (on the legacy family: adapter library) is not
   open, is refused with 0 and nothing is sent. */

/* Buffers for a descriptor text: the longest a one-byte descriptor length allows,
   with the terminator. */
#define WQX_DESCRIPTOR_TEXT_BUFFER 127
/* Manufacturer and product texts that WriteUsbStrings takes. */
#define WQX_USB_STRING_MAX 20
/* The longest serial number text WriteSerialNumber takes: the descriptors are 62 bytes
   apart, and a longer text would run into the configuration fields behind them. */
#define WQX_SERIAL_TEXT_MAX 30

/* The kinds of descriptor text IsStorableDescriptorText judges. */
enum { WQX_TEXT_SERIAL = 0, WQX_TEXT_USB_STRING = 1 };
/* The one rule for the texts a device is given as its serial number (WQX_TEXT_SERIAL:
   1 to WQX_SERIAL_TEXT_MAX characters) or as its manufacturer or product string
   (WQX_TEXT_USB_STRING: 1 to WQX_USB_STRING_MAX characters): printable ASCII only
   (0x20 to 0x7E), no control character, newline or byte above. 1 when `text` may be
   stored, 0 otherwise (also for a null text or an unknown kind). */
WQX_API int IsStorableDescriptorText(const char* text, int kind);

/* Clears the library's device table, enumerates the units again and returns their
   number (low 8 bits). */
WQX_API int RefreshDeviceTable(void);
/* Selects the device-table entry the legacy transport addresses (low 8 bits of
   `index`). Always 1. */
WQX_API int SelectDevice(int index);
/* The drive letter of the selected entry; 0 when it holds none. */
WQX_API char GetSelectedDriveLetter(void);
/* READ CAPACITY with the record's handles and the selected entry's adapter and target:
   *last_lba = the unit's last block (0 when the request fails). Always 1 for an open
   record. */
WQX_API int GetSelectedCapacity(DiskInfo* record, uint32_t* last_lba);

/* The CID block's manufacturer and product texts (low bytes of the characters,
   terminated) into buffers of WQX_DESCRIPTOR_TEXT_BUFFER bytes; a null buffer is
   skipped. 0 when the block cannot be read or holds no string descriptor there (the
   buffers are then untouched). The descriptors are found where the record's controller
   keeps them. */
WQX_API int ReadUsbStrings(DiskInfo* record, char* manufacturer, char* product);
/* Rewrites both texts (at most WQX_USB_STRING_MAX characters each; longer ones are
   refused with 0 and nothing written) in a CID block that starts with a device
   descriptor; an empty text gives an empty descriptor. The result of the block write;
   the device uses the texts from its next plug. */
WQX_API int WriteUsbStrings(DiskInfo* record, const char* manufacturer, const char* product);
/* Rewrites the serial number descriptor with `length` characters of `text` (at most
   WQX_SERIAL_TEXT_MAX; more, a negative length or a null text with a length are refused
   with 0 and nothing sent) through the first sector of the CID block. The result of the
   sector write, 0 when the read before it fails. */
WQX_API int WriteSerialNumber(DiskInfo* record, const char* text, int length);
/* The reserved area's size in bytes (modulo 2^32): the CID's 1,024-sector units on
   older controllers, the reserved sector count the newer ones keep in their WPRO
   block. 0 with *bytes = 0 while the controller family is not identified (code below
   3); otherwise the result of the block read, *bytes meaningful only when it is 1. */
WQX_API int GetReservedBytes(DiskInfo* record, uint32_t* bytes);

/* Single-command transfers of the reserved area from reserved sector `first_sector`:
   `bytes` must be whole sectors, at most 128 of them (others are refused with 0 and
   nothing sent). The command's result. */
WQX_API int ReadReservedDirect(DiskInfo* record, void* buffer, uint32_t bytes, uint32_t first_sector);
WQX_API int WriteReservedDirect(DiskInfo* record, const void* buffer, uint32_t bytes, uint32_t first_sector);
/* Controller register `parameter`: *value = the first answer byte (a 512-byte answer). */
WQX_API int ReadControllerByte(DiskInfo* record, uint8_t parameter, uint8_t* value);
/* Sets controller register `first` to `second`; no data phase. */
WQX_API int SetControllerPair(DiskInfo* record, uint8_t first, uint8_t second);
/* `bytes` (whole sectors, at most 128 of them) of the controller's event log. */
WQX_API int ReadControllerSectors(DiskInfo* record, void* buffer, uint32_t bytes);

/* Size fields of the WPRO block of an older controller, in sectors: A (from bytes 488,
   489, 482, 483, in 1,024-sector units), B (500-503 behind the 'Z' marker at 499, else
   0), C (490, 491, 484, 485; written only when byte 480 is at least 2). Newer
   controllers: 1 with nothing written. 0 when the block cannot be read. Null outputs
   are skipped. */
WQX_API int GetWproSizes(DiskInfo* record, uint32_t* size_a, uint32_t* size_b, uint32_t* size_c);
/* Logs in with `password` (`length` bytes, at most WQX_PASSWORD_MAX) when a password
   is set and `password` is the stored one; 0 otherwise, with nothing sent. The result
   is the device's state afterwards: non-zero when the security disk is open. */
WQX_API int LoginStoredPassword(DiskInfo* record, const char* password, int length);
/* Replaces the stored password when `old_password` (`old_length` bytes) equals it: the
   new one (`new_length` bytes, at most WQX_PASSWORD_MAX; 0 clears it) is stored
   zero-padded with flag 1, the hint is kept. 0 with nothing written for a wrong old
   password or a length outside the field; otherwise the result of the block write. */
WQX_API int ChangePasswordOnRecord(DiskInfo* record, const char* old_password, int old_length, const char* new_password,
                                   int new_length);
/* When a password is set, copies min(size, 16) bytes of the hint (no terminator is
   added); otherwise as much of "Its not Existed" with its terminator as `size` holds.
   The result of the block read. */
WQX_API int GetPasswordHintOnRecord(DiskInfo* record, char* buffer, int size);
/* 1 when the block was read and its password flag is exactly 1. */
WQX_API int IsPasswordSetOnRecord(DiskInfo* record);

/* ---- Direct sector path and the direct FAT32 formatter --------------------------- */

/* One direct pass-through request on the record's volume with operation code `opcode`
   (0x2A WRITE(10), 0x28 READ(10)) for `bytes` bytes from sector `first_sector`,
   followed by a flush. `bytes` must be whole sectors, at most 65,535 of them (others
   are refused). 1 when the unit completed it; 0 on the legacy system family, for a
   record without a volume, or when the unit refused it. `lun` is carried in the
   request; the volume's own unit answers. */
WQX_API int PassThroughWrite(DiskInfo* record, uint32_t first_sector, const void* buffer, uint32_t bytes,
                             uint8_t opcode, uint8_t lun);
WQX_API int PassThroughRead(DiskInfo* record, uint32_t first_sector, void* buffer, uint32_t bytes, uint8_t opcode,
                            uint8_t lun);
/* The same for a run, in pieces of 128 sectors (64 KiB): piece i at first_sector +
   128 i and buffer + 65,536 i. The write stops at the first failing piece; the read
   sends every piece. 1 when every piece succeeded; 0 for 0 bytes (nothing sent) or a
   byte count that is not whole sectors. */
WQX_API int PassThroughWriteRun(DiskInfo* record, uint32_t first_sector, const void* buffer, uint32_t bytes,
                                uint8_t opcode, uint8_t lun);
WQX_API int PassThroughReadRun(DiskInfo* record, uint32_t first_sector, void* buffer, uint32_t bytes, uint8_t opcode,
                               uint8_t lun);
/* Formats the run of `length` sectors from `first_sector` of the record's unit as an
   MBR with one FAT32 partition from first_sector + 32 of length - 33 sectors, through
   the direct sector path; `label` (null or "" for none) becomes the volume label.
   Every volume gets a random serial number; the root directory is read back and
   compared. Non-zero on success; 0 when a write fails, the read-back differs or keeps
   failing, or the run is too short for FAT32 (after only its MBR was written) or
   passes the 32-bit sector space (nothing written). `unused` is ignored. */
WQX_API int FormatFat32Direct(DiskInfo* record, uint32_t first_sector, uint32_t length, uint32_t unused,
                              const char* label);
/* The whole unit behind `letter` as one run of FormatFat32Direct, opened and locked
   for the call, with the volume label `label` (null or "" for none). A label FAT cannot
   hold, a CD-ROM unit, a unit without capacity and one too small for FAT32 are refused
   with nothing written. 1 when the volume was written, else 0. */
WQX_API int FormatVolumeFat32Direct(char letter, const char* label);
/* The same, telling why nothing (or not all) was written: a WQX_UNIT_* code. */
WQX_API int FormatLabelledVolumeFat32Direct(char letter, const char* label);

#ifdef __cplusplus
}
#endif

#endif
