// The direct FAT32 formatter over a whole unit, for the front ends.
#pragma once

#include <string_view>

namespace wqx::identity {

// The unit behind `letter` as one run of the direct formatter, with the volume label
// `label` ("" for none), as a WQX_UNIT_* code: the label, a CD-ROM unit, the capacity
// and a unit too small for FAT32 are checked before anything is written.
int FormatUnitFat32Direct(char letter, std::string_view label);

}  // namespace wqx::identity
