/* Where the library finds its devices, the library's version, and waiting for the
   workers it starts.

   Until a caller chooses, the library uses the machine's own devices, unless the
   environment variable WQX_BENCH names a virtual bench: then the first call that needs a
   device runs on that bench. A bench is a directory that `wqxtool --bench DIR bench init`
   created. */
#ifndef WQX_HOST_H
#define WQX_HOST_H

#include <stdint.h>

#include "wqx/api.h"
#include "wqx/types.h"
#include "wqx/version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every later call runs on the virtual bench in `dir`, in real time. 1 when the bench
   was opened; 0 (and the previous choice stays) when `dir` is null, holds no bench, or
   one of its files cannot be read. Call it while no worker of the library is running
   (WQXWaitForWorkers). */
WQX_API int WQXUseBench(const char* dir);
/* Every later call uses the machine's own devices; a bench chosen before is closed.
   Always 1. Call it while no worker of the library is running. */
WQX_API int WQXUseMachineDevices(void);
/* Whether the calls run on a virtual bench now: 1 on a bench, 0 on the machine's
   devices. */
WQX_API int WQXIsOnBench(void);

/* Where the library's window messages go (WM_TASK_PROGRESS, WM_ISO_UPDATE_SUCCESS, ...
   of wqx/types.h). `post` is called on the thread that posts, a worker's or the
   caller's, and returns non-zero when it took the message for `window`. `pump` is called
   on the thread of a mode change after each progress message, to dispatch what waits for
   that thread (null: nothing to do). Until this is called, and after a call with a null
   `post`, messages go to the library's own queue, where nobody reads them. The choice
   holds for the host chosen later too. */
typedef int (*WQX_POST_MESSAGE)(void* context, WQX_HWND window, uint32_t message, uintptr_t wparam,
                                intptr_t lparam);
typedef void (*WQX_PUMP_MESSAGES)(void* context);
WQX_API void WQXSetWindowMessages(WQX_POST_MESSAGE post, WQX_PUMP_MESSAGES pump, void* context);

/* Returns once every worker thread the library started (image updates, reserved-area
   file transfers) has ended. A caller that posts work to a window and then exits, or
   switches the host, waits here first. */
WQX_API void WQXWaitForWorkers(void);

/* The library's version, "MAJOR.MINOR.PATCH" (WQX_VERSION_STRING of the headers it was
   built with). */
WQX_API const char* WQXGetVersion(void);

#ifdef __cplusplus
}
#endif

#endif
