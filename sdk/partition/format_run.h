// The formatter on a record, and a whole unit formatted as one run.
#pragma once

#include <cstdint>
#include <string_view>

#include "wqx/types.h"

namespace wqx::partition {

// See MyFormat in wqx/partition.h.
int MyFormat(const DiskInfo& dinfo, std::uint32_t start, std::uint32_t length, std::uint32_t tracks,
             std::string_view label);

// What a whole-unit format came to; only Formatted wrote a complete volume.
enum class UnitFormat {
    Formatted,
    NotOpened,     // the letter is no unit of the controller
    CdromUnit,     // its 2,048-byte blocks hold an image, not a disk
    NoCapacity,    // READ CAPACITY failed: no medium, or a view of no sectors
    TooSmall,      // too few sectors for an MBR track and a FAT volume; nothing written
    BadLabel,      // a volume label FAT cannot store; nothing written
    WriteRefused,  // an essential write failed; the volume may be partly written
};

struct UnitFormatOutcome {
    UnitFormat result = UnitFormat::NotOpened;
    std::uint32_t sectors = 0;  // the unit's sectors, when READ CAPACITY answered
};

// How a whole-unit format lays out and writes its run of `sectors` from sector 0.
struct UnitFormatter {
    bool (*fits)(std::uint32_t sectors, std::string_view label);  // the run holds its volume
    int (*write)(DiskInfo& dinfo, std::uint32_t sectors, std::string_view label);
};
// MyFormat's.
extern const UnitFormatter kMyFormatter;

// The unit behind `letter` as one run with the volume label `label` ("" for none).
// Everything that refuses the unit (the label, a CD-ROM unit, no capacity, too few
// sectors) is checked before the first write.
UnitFormatOutcome FormatWholeUnit(char letter, std::string_view label,
                                  const UnitFormatter& formatter = kMyFormatter);
// The outcome as a WQX_UNIT_* code.
int UnitFormatCode(UnitFormat result);
// The same as a library result: 1 when the volume was written, else 0.
int FormatUnit(char letter, std::string_view label);

}  // namespace wqx::partition
