#include "partition/hidden_format.h"

namespace wqx::partition {

// SEAM: the hidden file system is not part of this library yet; until it is, the
// format fails.
int FormatHiddenFileSystem(std::uint32_t, char) { return 0; }

}  // namespace wqx::partition
