/* Loading a new disc image into the CD-ROM unit: the image file goes to the unit with
   WRITE(10) commands of 2,048-byte blocks, 64 KiB at a time, from block 0 upwards. */
#ifndef WQX_CDROM_H
#define WQX_CDROM_H

#include <stdint.h>

#include "wqx/types.h"

#include "wqx/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* sync 0: starts the update on a worker thread and returns 1 once the worker holds its
   own copy of the arguments; the outcome arrives as messages to `window`
   (WM_TASK_PROGRESS 0-100 during the transfer, then WM_ISO_UPDATE_SUCCESS or
   WM_ISO_UPDATE_FAIL followed by WM_TASK_PROGRESS 0 and 100; WM_TASK_NOT_STARTED alone
   when the drive is no unit of the controller). 0 only when no thread could be started.
   sync non-zero: the update on the caller's thread, progress messages only; returns 1
   when every piece of the image was written.
   A window of 0 or all bits set is no window. The bytes that complete the image's last
   block are zeros. A path of WQX_NAME_LENGTH characters or more fails like a missing
   file. */
WQX_API int UpdateISO(const char* image_path, int sync, char letter, WQX_HWND window);
/* UpdateISO on the caller's thread without a window. */
WQX_API int UpdateISOSync(const char* image_path, char letter);
/* The worker and the blocking form on a parameter block: HostPath, DriveLetter, Window
   and the two filter copies (empty: any device). The worker sets Started once it has
   copied them and never touches the block again. */
WQX_API int UpdateISOThread(ThreadDataStruct* block);
WQX_API int UpdateISOProcess(ThreadDataStruct* block);

#ifdef __cplusplus
}
#endif

#endif
