// The direct FAT32 formatter over a whole unit, for the front ends.
#pragma once

#include <string_view>

namespace wqx::identity {

// The unit behind `letter` as one run of the direct formatter, with the volume label
// `label` ("" for none): FormatFat32Direct's result, 0 when the unit cannot be opened
// or its capacity read.
int FormatUnitFat32Direct(char letter, std::string_view label);

}  // namespace wqx::identity
