#include "reserved/fs_device.h"

#include <algorithm>

#include "common/ceil_div.h"
#include "reserved/hidden_sectors.h"
#include "reserved/reserved_capacity.h"

namespace wqx::reserved::fs {

std::optional<FSParameters> GetParameters(DiskInfo& dinfo) {
    const std::uint32_t capacity = ReservedCapacity(dinfo);
    if (capacity == 0) return std::nullopt;
    Sector sector{};
    if (ReadHiddenSectors(dinfo, 0, sector.data(), 1) == 0) return std::nullopt;
    std::optional<FSParameters> p = ParseHeader(sector);
    if (!p || !ParametersFit(*p, capacity)) return std::nullopt;
    return p;
}

int Format(DiskInfo& dinfo, std::uint32_t hex_sectors) {
    const std::uint32_t capacity = ReservedCapacity(dinfo);
    if (capacity == 0) return 0;
    const std::optional<FSParameters> p = PlanFormat(capacity, hex_sectors);
    if (!p) return 0;
    const Sector header = BuildHeader(*p);
    if (!WriteZeroSectors(dinfo, 0, kLinkerStart, header)) return 0;
    // The link table and the directory's first unit; unit 0's entry is the end mark.
    const Bytes end_mark(p->LinkWidth, 0xFF);
    if (!WriteZeroSectors(dinfo, kLinkerStart, p->LinkerBufSize + p->FileSaveUnit, end_mark)) return 0;
    return WriteZeroSectors(dinfo, p->HexAreaStart, p->HexAreaSize, {}) ? 1 : 0;
}

bool HexArea(DiskInfo& dinfo, std::uint32_t& first, std::uint32_t& last) {
    const std::optional<FSParameters> p = GetParameters(dinfo);
    if (!p) return false;
    const bool empty = p->HexAreaStart == 0 || p->HexAreaSize == 0;
    first = empty ? 0 : p->HexAreaStart;
    // The last sector is inclusive: start 1000 with 200 sectors gives 1199. An empty area is
    // sorted out before the subtraction.
    last = empty ? 0 : p->HexAreaStart + p->HexAreaSize - 1;
    return true;
}

// Only the sectors that hold the links of units the data area has: a header that names a
// larger table (another program's, or a damaged one) never decides what is held.
bool LinkTable::load(const DiskInfo& dinfo) {
    const std::uint32_t per_sector = g_.per_sector();
    const std::uint32_t covering = common::CeilDiv(g_.units(), per_sector);
    const std::uint32_t sectors = std::min(g_.params.LinkerBufSize, covering);
    bytes_.assign(std::size_t{sectors} * kSector, 0);
    return ReadHiddenSectors(dinfo, g_.params.LinkerStart, bytes_.data(), sectors) != 0;
}

void LinkTable::set(std::uint32_t unit, std::uint32_t value) {
    SetLink(bytes_, unit, g_.params.LinkWidth, value);
    // With 256 entries to a sector, unit 600 falls in table sector 2. The dirty range is one span,
    // so changes in sectors 2 and 9 make flush write 2 to 9; those between go out as they stand in
    // memory.
    const std::uint32_t sector = unit / g_.per_sector();
    dirty_first_ = std::min(dirty_first_, sector);
    dirty_last_ = std::max(dirty_last_, sector);
}

void LinkTable::link(const Runs& runs, bool free) {
    for (const auto& [unit, value] : ChainLinks(runs, g_.end_mark(), free)) set(unit, value);
}

bool LinkTable::flush(const DiskInfo& dinfo) {
    // The initial pair, UINT32_MAX and 0, is the empty range.
    if (dirty_first_ > dirty_last_) return true;
    const std::uint32_t count = dirty_last_ - dirty_first_ + 1;
    const bool ok = WriteHiddenSectors(dinfo, g_.params.LinkerStart + dirty_first_,
                                       bytes_.data() + std::size_t{dirty_first_} * kSector, count) != 0;
    // A failed write keeps the range, so the next flush sends these sectors again along with later
    // changes; the undo in WriteBody relies on it.
    if (ok) {
        dirty_first_ = UINT32_MAX;
        dirty_last_ = 0;
    }
    return ok;
}

bool ReadChain(const LinkTable& table, const Geometry& g, std::uint32_t first, Runs& runs) {
    return WalkChain(table.bytes(), g, first, runs);
}

bool AllocUnits(const LinkTable& table, const Geometry& g, std::uint32_t count, Runs& runs,
                const std::vector<std::uint32_t>& taken, bool from_data_start) {
    std::vector<bool> busy(g.units(), false);
    for (const std::uint32_t u : taken)
        if (u < busy.size()) busy[u] = true;
    std::uint32_t found = 0;
    for (std::uint32_t u = from_data_start ? g.first_file_unit() : 0; u < g.units() && found < count; ++u) {
        // An entry of 0 means free. `busy` holds back units that are promised but not linked yet,
        // such as a new directory unit.
        if (table.get(u) != 0 || busy[u]) continue;
        AddUnit(runs, u);
        ++found;
    }
    // On a shortage the units found stay in `runs`; WriteBody uses that to count the free ones.
    return found == count;
}

std::vector<std::uint32_t> UnitsOf(const Runs& runs) {
    std::vector<std::uint32_t> units;
    for (const UnitRun& r : runs)
        for (std::uint32_t k = 0; k < r.count; ++k) units.push_back(r.start + k);
    return units;
}

void Directory::lay_out(std::uint32_t unit_bytes) {
    std::size_t at = 0;
    for (UnitRun& r : runs) {
        r.begin = at;
        at += std::size_t{r.count} * unit_bytes;
        r.end = at;
    }
    bytes.resize(at, 0);
}

void Directory::put(std::size_t offset, const Bytes& record, std::size_t length) {
    if (record.empty()) {
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), length, std::uint8_t{0});
    } else {
        std::copy(record.begin(), record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    for (UnitRun& r : runs)
        if (offset < r.end && offset + length > r.begin) r.dirty = true;
}

bool ReadDirectory(const DiskInfo& dinfo, const Geometry& g, const LinkTable& table, Directory& dir) {
    if (!ReadChain(table, g, 0, dir.runs)) return false;
    dir.lay_out(g.unit_bytes());
    for (const UnitRun& r : dir.runs) {
        if (ReadHiddenSectors(dinfo, g.unit_sector(r.start), dir.bytes.data() + r.begin,
                              r.count * g.params.FileSaveUnit) == 0)
            return false;
    }
    std::optional<std::vector<Record>> records = ParseDirectory(dir.bytes, g.params.LinkWidth);
    if (!records) return false;
    dir.records = std::move(*records);
    return true;
}

bool WriteDirtyRuns(const DiskInfo& dinfo, const Geometry& g, Directory& dir) {
    bool ok = true;
    for (UnitRun& r : dir.runs) {
        if (!r.dirty) continue;
        if (WriteHiddenSectors(dinfo, g.unit_sector(r.start), dir.bytes.data() + r.begin,
                               r.count * g.params.FileSaveUnit) == 0)
            ok = false;
        else
            r.dirty = false;
    }
    return ok;
}

bool ClearUnit(const DiskInfo& dinfo, const Geometry& g, std::uint32_t unit) {
    const Bytes zeros(g.unit_bytes(), 0);
    return WriteHiddenSectors(dinfo, g.unit_sector(unit), zeros.data(), g.params.FileSaveUnit) != 0;
}

}  // namespace wqx::reserved::fs
