#include "security/wipe_reserved.h"

namespace wqx {

// SEAM: the zone table and the hidden file system are not part of this library yet;
// until they are, the wipe leaves the reserved area as it is.
void ResetReservedTable(DiskInfo&) {}

}  // namespace wqx
