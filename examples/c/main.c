/* Lists the controller's drive letters on a virtual bench (or this machine's devices)
   and prints each one's serial number, USB ids and partition mode.

   usage: wqx_example [BENCH-DIR]     (without a directory: WQX_BENCH, else the machine) */
#include <stdio.h>
#include <string.h>

#include <wqx/wqx.h>

int main(int argc, char** argv) {
    if (argc > 1 && !WQXUseBench(argv[1])) {
        fprintf(stderr, "wqx_example: no bench in %s\n", argv[1]);
        return 3;
    }
    printf("library %s (headers %s), %s\n", WQXGetVersion(), WQX_VERSION_STRING,
           WQXIsOnBench() ? "bench" : "machine devices");

    char letters[WQX_DEVICE_TABLE_SIZE + 1];
    memset(letters, 0, sizeof letters);
    const int count = GetSysInfo(letters, NULL, NULL);
    for (int i = 0; i < count; ++i) {
        const char letter = letters[i];
        char serial[WQX_SERIAL_BUFFER];
        uint16_t vid = 0, pid = 0;
        uint32_t total = 0, pub = 0, sec = 0, ind = 0, resv = 0;
        uint8_t wp = 0;
        memset(serial, 0, sizeof serial);
        GetSerialNumber(serial, letter);
        GetVidPid(letter, &vid, &pid);
        const int mode = GetDiskCurrentMode(&total, &pub, &sec, &ind, &resv, &wp, letter);
        const char* text = GetPartitionModeText(mode);
        printf("%c: serial %s, %04X:%04X, mode %d (%s), %u sectors\n", letter, serial, vid, pid, mode,
               text ? text : "?", total);
    }
    printf("%d letters\n", count);
    return count > 0 ? 0 : 1;
}
