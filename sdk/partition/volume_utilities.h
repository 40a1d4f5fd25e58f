// Whole-unit utilities that act on whatever the unit behind a drive letter presents at
// the moment, and the security partition set up on top of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "wqx/types.h"

namespace wqx::partition {

// Told after each piece: sectors written so far and the unit's sectors.
using EraseProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Zeros over every sector of the unit in 128-sector pieces, stopping at the first
// piece the unit refuses. After each piece the calling thread's messages are pumped,
// then `progress` (when given) is told. 1 when every sector was written.
int EraseUnit(char letter, const EraseProgress& progress = {});

// Zeros over sectors 0 to `total` - 1 of the record's unit, as EraseUnit writes them;
// false at the first piece the unit refuses.
bool ZeroUnitSectors(const DiskInfo& dinfo, std::uint64_t total, const EraseProgress& progress);

// The unit as one run with the volume label `label`; a label that cannot be stored is
// refused with 0 before anything is sent.
int FormatVolumeWithLabel(char letter, std::string_view label);

// The public view formatted, and with a password set the security view too (opened
// with the stored password, closed again afterwards). 1 after the passes; 0 when the
// unit cannot be opened or its record read.
int FormatPublicAndSecurity(char letter);

// The shell is told that the root directory of the letter's drive changed.
void NotifyRootChanged(char letter);

}  // namespace wqx::partition
