#include "sim/machine/unit_view.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sdk/common/ceil_div.h"

namespace wqx::sim {

namespace {
constexpr std::uint64_t kSector = 512;
constexpr std::uint32_t kCdromBlock = 2048;
}  // namespace

std::uint64_t UnitView::size_bytes() const { return region.length * kSector / block_size * block_size; }

std::optional<UnitView> current_view(PersistentDevice& device, std::uint8_t lun) {
    const RamState ram = device.ram_state();
    const Unit* unit = nullptr;
    if (lun < ram.units.size())
        unit = &ram.units[lun];
    else if (ram.units.size() == 1 && ram.units.front().flat)
        unit = &ram.units.front();
    if (!unit) return std::nullopt;

    UnitView view;
    view.type = unit->type;
    const bool secure = ram.security_open && unit->security;
    view.region = secure ? *unit->security : unit->main;
    view.read_only = secure ? unit->security_read_only : unit->read_only;
    view.block_size = unit->type == UnitType::CdRom ? kCdromBlock : kSector;
    return view;
}

bool read_view(PersistentDevice& device, const UnitView& view, std::uint64_t offset, std::span<std::uint8_t> out) {
    const std::uint64_t size = view.size_bytes();
    if (offset > size || out.size() > size - offset) return false;
    if (out.empty()) return true;

    const std::uint64_t first = offset / kSector;
    const std::uint64_t last = (offset + out.size() - 1) / kSector;
    const std::uint64_t start = view.region.start + first;
    if (offset % kSector == 0 && out.size() % kSector == 0) return device.read_flat(start, out);

    std::vector<std::uint8_t> sectors((last - first + 1) * kSector);
    if (!device.read_flat(start, sectors)) return false;
    std::memcpy(out.data(), sectors.data() + offset % kSector, out.size());
    return true;
}

std::vector<ByteRange> view_data_ranges(PersistentDevice& device, const UnitView& view) {
    const std::uint64_t size = view.size_bytes();
    const std::uint64_t start = view.region.start * kSector;
    std::vector<ByteRange> ranges;
    for (const ByteRange& r : device.flat_data_ranges(view.region.start, common::CeilDiv(size, kSector))) {
        const std::uint64_t from = std::max(r.offset, start) - start;
        const std::uint64_t to = std::min(r.offset + r.length - start, size);
        if (to > from) ranges.push_back({from, to - from});
    }
    return ranges;
}

}  // namespace wqx::sim
