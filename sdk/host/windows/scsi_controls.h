// The device controls and pass-through structures of the system headers, in the order
// they need: windows.h, then winioctl.h, then ntddscsi.h.
#pragma once

#include "host/windows/win32_api.h"
// clang-format off
#include <winioctl.h>
#include <ntddscsi.h>
// clang-format on
