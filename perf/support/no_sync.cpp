// Preloaded into a peer program to run it unsynced: fsync, fdatasync, sync and
// syncfs return at once. Lets a benchmark compare both sides without syncing.
#include <unistd.h>

// Exported whatever the build's default visibility, or nothing is replaced.
#define WQX_REPLACES __attribute__((visibility("default")))

extern "C" {
WQX_REPLACES int fsync(int) { return 0; }
WQX_REPLACES int fdatasync(int) { return 0; }
WQX_REPLACES void sync() {}
WQX_REPLACES int syncfs(int) { return 0; }
}
