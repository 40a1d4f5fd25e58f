// The formatter on a record, and a whole unit formatted as one run.
#pragma once

#include <cstdint>
#include <string_view>

#include "wqx/types.h"

namespace wqx::partition {

// See MyFormat in wqx/partition.h.
int MyFormat(const DiskInfo& dinfo, std::uint32_t start, std::uint32_t length, std::uint32_t tracks,
             std::string_view label);

// The unit behind `letter` as one run with the volume label `label` ("" for none).
int FormatUnit(char letter, std::string_view label);

}  // namespace wqx::partition
