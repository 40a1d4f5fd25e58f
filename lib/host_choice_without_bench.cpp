// The host choice of a library built without the bench: only this machine's devices.
#include "wqx/host.h"

extern "C" {

WQX_API int WQXUseBench(const char*) { return 0; }
WQX_API int WQXUseMachineDevices(void) { return 1; }
WQX_API int WQXIsOnBench(void) { return 0; }
// No bench, so no bench file ever failed.
WQX_API uint32_t WQXGetBenchFailures(char* text, uint32_t size) {
    if (text != nullptr && size != 0) text[0] = '\0';
    return 0;
}

}  // extern "C"
