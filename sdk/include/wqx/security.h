/* The security disk: login and logout, the password with its hint, the note and the
   encoded text of the controller's security record. Every function opens the unit of
   the drive letter, works and closes it again; 0 when the unit cannot be opened. A
   null text or buffer is refused with the function's failure value. */
#ifndef WQX_SECURITY_H
#define WQX_SECURITY_H

#include <stdint.h>

#include "wqx/types.h"

#include "wqx/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Field sizes of the security record. */
#define WQX_PASSWORD_MAX 14 /* longer new passwords are refused */
#define WQX_HINT_SIZE 16
#define WQX_NOTE_SIZE 40
#define WQX_TEXT_MAX 175
#define WQX_WPRO_BLOCK_SIZE 512

/* Logs in with the zero-terminated password and returns the device's state afterwards:
   non-zero when the security disk is open. A password that cannot match closes it,
   which is how a caller logs out (the console passes 17 bytes 0xFF). A device without
   a password returns 1 and is sent nothing. */
WQX_API int LoginSecurityDisk(const char* password, char letter);
/* Non-zero when no password is set or the security disk is open. */
WQX_API int GetLoginStatus(char letter);
/* The password flag byte (0: none). */
WQX_API int IsPasswordSet(char letter);

/* Sets a new password and hint after checking the old password (not looked at while
   none is set). An empty new password clears it: the flag stays 1, the length is 0 and
   the hint is kept. Non-zero on success; 0 when the old password is wrong, the new one
   is longer than WQX_PASSWORD_MAX or the hint longer than WQX_HINT_SIZE (nothing is
   written then), or the device fails. */
WQX_API int ChangePassword(const char* old_password, const char* new_password, const char* hint, char letter);
/* Clears `size` bytes of `buffer` and, when a password is set, copies up to
   WQX_HINT_SIZE bytes of the hint into it (no terminator when the hint fills it).
   1 when a hint was copied. */
WQX_API int GetPasswordHint(char* buffer, int size, char letter);

/* Stores a note of at most WQX_NOTE_SIZE bytes (longer ones are refused with 0). */
WQX_API int SetWPRONote(const char* text, char letter);
/* Copies the stored note up to its first zero byte into `buffer`, which must hold
   WQX_NOTE_SIZE bytes; nothing else of the buffer is written. Non-zero when the record
   was read. */
WQX_API int GetWPRONote(char* buffer, char letter);
/* Stores `text` (at most WQX_TEXT_MAX bytes; longer ones are refused with 0) encoded in
   the record and copies the edited record (WQX_WPRO_BLOCK_SIZE bytes) to `block_copy`.
   1 when the record was written. */
WQX_API int SetWPROText(const char* text, uint8_t* block_copy, char letter);

/* The password check with a retry limit. The record's counter (byte 495) holds the
   attempts left; 0 means no limit is active. A correct password (or any, when none is
   set) refills the counter with `limit` and returns 1; a wrong one takes an attempt
   away and returns 0, and the wrong one that leaves a single attempt wipes the device:
   the file data of the reserved area's store are zeroed and its table started afresh
   (the hidden file system's hex area kept), every sector of the security partition is
   overwritten through the device's disk unit (whichever letter of the device is given)
   and formatted, the password cleared and the counter set to 0; the result is then 1.
   The wipe writes the whole security partition, so it takes as long as writing that
   many sectors. A wipe whose step fails returns 0 with the security disk closed, the
   password kept and the counter at 1, so the next wrong password wipes again. With the
   counter at 0 a wrong password changes nothing. 0 also when the unit cannot be opened
   or the record read. */
WQX_API int VerifyPasswordWithRetry(uint8_t limit, const char* password, char letter);
/* VerifyPasswordWithRetry telling `progress` (when not null) while the wipe overwrites
   the security partition. */
WQX_API int VerifyPasswordWithRetryProgress(uint8_t limit, const char* password, char letter,
                                            WQX_ERASE_PROGRESS progress, void* context);
/* The counter into `*count`; 1 on success. */
WQX_API int GetPasswordRetryCount(uint8_t* count, char letter);
/* Formats what the unit presents as one disk from sector 0, over the public area's
   run from the records but never past the unit's end. 1 when the formatter succeeded. */
WQX_API int FormatPublicArea(char letter);

#ifdef __cplusplus
}
#endif

#endif
