/*
 * Hands WQX_VERSION_STRING to callers through a function with C linkage.
 */
#include "wqx/host.h"

extern "C" WQX_API const char* WQXGetVersion(void) { return WQX_VERSION_STRING; }
