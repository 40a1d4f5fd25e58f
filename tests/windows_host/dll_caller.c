/* A C caller of wqx.dll through its import library and the installed headers' dllimport
   declarations: the DLL loads, and it runs on this machine's devices only. */
#include <stdio.h>

#include "wqx/wqx.h"

int main(void) {
    if (WQXIsOnBench() != 0 || WQXUseBench("bench") != 0 || WQXUseMachineDevices() != 1) {
        fprintf(stderr, "the DLL's host choice is not the machine's devices only\n");
        return 1;
    }
    puts("wqx.dll loaded");
    return 0;
}
