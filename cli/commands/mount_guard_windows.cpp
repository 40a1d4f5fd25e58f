// On Windows a unit in use is refused by the volume lock that every rewriting command
// takes (the system will not lock a volume with files or windows open on it): there
// is nothing to check before, and nothing to unmount.
#include "commands/mount_guard.h"

namespace wqx::cli {

void require_unmounted(Context&, char) {}

}  // namespace wqx::cli
