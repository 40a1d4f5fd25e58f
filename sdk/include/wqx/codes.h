/* Result codes and window messages of the device library. */
#ifndef WQX_CODES_H
#define WQX_CODES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the partition operations (mode change, re-format). */
enum {
    WQX_RESULT_FAIL = 0,
    WQX_RESULT_SUCCESS = 1,
    WQX_RESULT_MODE_NOT_SUPPORTED = 16,
    WQX_RESULT_DISK_NOT_OPENED = 17,
    WQX_RESULT_RESERVED_TOO_LARGE = 18,
    WQX_RESULT_WRITE_PROTECTED = 19,
    WQX_RESULT_REGION_NOT_PRESENT = 20
};

/* Results of the security partition setup and the partition sizes. */
enum {
    WQX_SETUP_DONE = 0x55,      /* "U" */
    WQX_SETUP_CDROM_KEPT = 0x43 /* "C": done; an older device already had its CD-ROM unit */
};

#define WQX_WM_USER 1024u

/* Messages the library posts to a caller's window; lParam is always 0. */
enum {
    WM_HIDDEN_READ_SUCCESS = 1625,
    WM_HIDDEN_READ_FAIL = 1626,
    WM_HIDDEN_WRITE_SUCCESS = 1627,
    WM_HIDDEN_WRITE_FAIL = 1628,
    WM_HIDDEN_DELETE_SUCCESS = 1629,
    WM_HIDDEN_DELETE_FAIL = 1630,
    WM_ISO_UPDATE_SUCCESS = 1631,
    WM_ISO_UPDATE_FAIL = 1632,
    WM_TASK_NOT_STARTED = 1633,
    WM_TASK_PROGRESS = 1634
};

/* Device-change notification the host delivers to registered windows. */
enum { WQX_WM_DEVICECHANGE = 0x0219, WQX_DBT_DEVICEARRIVAL = 0x8000, WQX_DBT_DEVICEREMOVECOMPLETE = 0x8004 };

#ifdef __cplusplus
}
#endif

#endif
