// The partition operations of the device library, as the Format page calls them. They
// go through this table, so that tests can stand in for them: the result codes a bench
// rarely produces, the exact arguments, the progress messages.
#pragma once

#include <cstdint>
#include <functional>

#include "wqx/types.h"

namespace wqx::console::library {

struct PartitionCalls {
    // total, public, security, independent (CD-ROM), reserved (hidden) in sectors, the
    // write-protect byte, drive letter -> the mode index.
    std::function<int(std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint8_t*,
                      char)>
        GetDiskCurrentMode;
    // public, security, independent, reserved (sectors), mode, drive letter, window -> result code.
    std::function<unsigned(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, int, char, WQX_HWND)>
        SetDiskCurrentMode;
    // drive letter, region (0 independent LUN, 1 public, 2 security) -> result code.
    std::function<int(char, int)> ReFormatPartition;
};

// The library's own operations.
PartitionCalls LibraryPartitionCalls();

const PartitionCalls& Partition();
void SetPartitionCalls(PartitionCalls calls);
void ResetPartitionCalls();

}  // namespace wqx::console::library
