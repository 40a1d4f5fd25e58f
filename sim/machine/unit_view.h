// What the host sees behind a drive letter at this moment: the running unit of the
// letter's LUN and the region it shows (the security region while the security disk
// is open).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/controller/persistent_device.h"

namespace wqx::sim {

struct UnitView {
    UnitType type = UnitType::Disk;
    Region region;                   // 512-byte sectors of the flat space
    std::uint32_t block_size = 512;  // 2,048 on a CD-ROM unit
    bool read_only = false;          // the flag of the view shown

    // Whole blocks only: a CD-ROM unit's last partial block is not addressable.
    std::uint64_t size_bytes() const;
};

// nullopt when no running unit answers on `lun`.
std::optional<UnitView> current_view(PersistentDevice& device, std::uint8_t lun);

// Reads `out.size()` bytes at byte `offset` of the view, without going through the
// command path (no trace line, no injected fault). False outside the view or when the
// flash cannot be read.
bool read_view(PersistentDevice& device, const UnitView& view, std::uint64_t offset, std::span<std::uint8_t> out);

// The byte runs of the view that may hold data, as offsets into the view; the rest
// reads as zeros. Their cost follows the data the flash holds, not the view's size.
std::vector<ByteRange> view_data_ranges(PersistentDevice& device, const UnitView& view);

}  // namespace wqx::sim
