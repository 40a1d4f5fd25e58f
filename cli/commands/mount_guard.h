// Commands that rewrite a unit refuse while this machine has one of the device's units
// mounted: the file system there would be corrupted under the kernel's feet. With
// --unmount they unmount those units first (through the desktop's disk service where it
// runs). A bench has no mounts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "context.h"

namespace wqx::cli {

void require_unmounted(Context& ctx, char letter);

// Unmounts what this machine has mounted of the letter's device; empty when that is
// done, else why not.
using Unmounter = std::function<std::string(char letter)>;
// The refusal or the unmount for the mount points `points` of the letter's device.
void settle_mounts(Context& ctx, char letter, const std::vector<std::string>& points, const Unmounter& unmount);

}  // namespace wqx::cli
