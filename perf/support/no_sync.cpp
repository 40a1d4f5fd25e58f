// Preloaded into a peer program to run it unsynced: fsync, fdatasync, sync and
// syncfs return at once. Lets a benchmark compare both sides without syncing.
#include <unistd.h>

extern "C" {
int fsync(int) { return 0; }
int fdatasync(int) { return 0; }
void sync() {}
int syncfs(int) { return 0; }
}
