// Commands that rewrite a unit refuse while this machine has one of the device's units
// mounted: the file system there would be corrupted under the kernel's feet. With
// --unmount they unmount those units first (through the desktop's disk service where it
// runs). A bench has no mounts.
#pragma once

#include "context.h"

namespace wqx::cli {

void require_unmounted(Context& ctx, char letter);

}  // namespace wqx::cli
