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
/* The bench's files that turned calls into failures ("file: cause"), each distinct one
   once, oldest first, one a line; empty off the bench. Copies at most size - 1 bytes and
   a terminating zero into `text` (nothing when size is 0) and returns the whole text's
   length, so a call with size 0 sizes the buffer. */
WQX_API uint32_t WQXGetBenchFailures(char* text, uint32_t size);

/* Where the library's window messages go (WM_TASK_PROGRESS, WM_ISO_UPDATE_SUCCESS, ...
   of wqx/types.h). `post` is called on the thread that posts, a worker's or the
   caller's, and returns non-zero when it took the message for `window`. `pump` is called
   on the thread of a mode change after each progress message, to dispatch what waits for
   that thread (null: nothing to do). Until this is called, and after a call with a null
   `post`, messages go to the library's own queue, where nobody reads them. The choice
   holds for the host chosen later too. */
typedef int (*WQX_POST_MESSAGE)(void* context, WQX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam);
typedef void (*WQX_PUMP_MESSAGES)(void* context);
WQX_API void WQXSetWindowMessages(WQX_POST_MESSAGE post, WQX_PUMP_MESSAGES pump, void* context);

/* Returns once every worker thread the library started (image updates, reserved-area
   file transfers) has ended. A caller that posts work to a window and then exits, or
   switches the host, waits here first. */
WQX_API void WQXWaitForWorkers(void);
/* 1 while a worker thread the library started (an image update, a reserved-area file
   transfer) has not ended yet, else 0: a caller that follows a worker through its
   window messages polls this to know when no more will come. */
WQX_API int WQXWorkersRunning(void);

/* The device nodes of a unit of this machine's devices (whatever host the calls run
   on), for people and scripts: the SCSI pass-through node, the block device (empty
   when no block driver is bound) and the USB device node, each a terminated path. */
typedef struct WqxUnitNodes {
    char Sg[WQX_NAME_LENGTH];
    char Block[WQX_NAME_LENGTH];
    char Usb[WQX_NAME_LENGTH];
} WqxUnitNodes;
/* 1 and `nodes` filled when `letter` is a unit of a device of the controller on this
   machine; 0 (and `nodes` cleared) when it is not, or a path does not fit. */
WQX_API int GetUnitNodes(char letter, WqxUnitNodes* nodes);
/* Where this machine has the units of the device behind `letter` mounted (every LUN of
   it, and their partitions): the mount points, each followed by a 0 byte. Returns the
   bytes the whole list takes, 0 when nothing is mounted; the list is written only when
   `size` holds it. */
WQX_API uint32_t GetDeviceMountPoints(char letter, char* list, uint32_t size);
/* Unmounts every file system this machine has mounted from the units of the device
   behind `letter`: through the desktop's disk service (udisks2) when it runs on the
   system bus, whose policy decides as it does for the file manager, else directly, which
   needs root. 1 when nothing of the device stays mounted; 0 when a mount stays, with the
   reason (the service's refusal with its error name) in `reason`, at most size - 1 bytes
   and a terminating zero. */
WQX_API int UnmountDevice(char letter, char* reason, uint32_t size);

/* The names a unit of the controller answers to on the host the calls run on (the
   machine's devices or the bench), besides its drive letter, which shifts when a device
   leaves: its device nodes ("/dev/sg2", "/dev/sdb"; on a bench its volume "\\.\D:"),
   its device's serial number as the host lists it and, on this machine, its USB port
   path ("1-1.2", empty elsewhere). */
#define WQX_UNIT_NODES_MAX 4
typedef struct WqxUnitNames {
    char Serial[WQX_NAME_LENGTH];
    char UsbPath[WQX_NAME_LENGTH];
    uint32_t NodeCount;
    char Nodes[WQX_UNIT_NODES_MAX][WQX_NAME_LENGTH];
} WqxUnitNames;
/* 1 and `names` filled when `letter` is a unit of the controller on the host; 0 (and
   `names` cleared) when it is not, or a name does not fit. */
WQX_API int GetUnitNames(char letter, WqxUnitNames* names);

/* What a unit's name is: one of its device nodes, or "serial:" and its device's serial
   number, which names the device's first unit. */
#define WQX_UNIT_NAME_UNKNOWN 0   /* no unit of the host has the name */
#define WQX_UNIT_NAME_FOUND 1     /* `letter` is the unit's */
#define WQX_UNIT_NAME_AMBIGUOUS 2 /* units of more than one device have it */
WQX_API int ResolveUnitName(const char* name, char* letter);

/* The library's version, "MAJOR.MINOR.PATCH" (WQX_VERSION_STRING of the headers it was
   built with). */
WQX_API const char* WQXGetVersion(void);

#ifdef __cplusplus
}
#endif

#endif
