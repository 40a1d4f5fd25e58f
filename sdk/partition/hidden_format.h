// The hidden file system's format, as the partition utilities call it.
#pragma once

#include <cstdint>

namespace wqx::partition {

// An empty hidden file system on the reserved area of the letter's device, with a hex
// area of `hex_sectors`. 1 on success.
int FormatHiddenFileSystem(std::uint32_t hex_sectors, char letter);

}  // namespace wqx::partition
