// After commands rewrote a unit behind the block layer's back (SG_IO goes past it), the
// kernel's view of the unit is brought in line: the blocks it cached are dropped and it
// reads the partition table again, so the new partitions appear (and the old ones go)
// as a desktop expects. Each step that cannot be done is said on stderr with what the
// operator can do instead.
#pragma once

#include <string>

namespace wqx::host::linux_host {

// Drops what the kernel cached of the block device open on `fd` (at `node`):
// BLKFLSBUF, which needs CAP_SYS_ADMIN, else the page cache's own drop, which any
// opener may ask for. False when neither worked.
bool drop_block_cache(int fd, const std::string& node);

// Has the kernel read the partition table of the disk `node` again: BLKRRPART, which
// needs CAP_SYS_ADMIN, else a close after a write on the node, which udevd (watching the
// node, as the project's rule asks) turns into the same re-read. Call it with the node
// no longer held exclusively. False when neither could be done.
bool reread_partitions(const std::string& node);

}  // namespace wqx::host::linux_host
