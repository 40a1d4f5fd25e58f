#include "reserved/zone_store.h"

#include <algorithm>
#include <vector>

#include "reserved/hidden_sectors.h"
#include "reserved/reserved_capacity.h"
#include "wqx/codes.h"

namespace wqx::reserved::zone {

namespace {

constexpr std::uint32_t kInitSectors = kDataFirst;  // header and table area
constexpr int kProgressEnd = 10;

void Progress(host::Window window, std::uint32_t position) {
    if (host::is_window(window)) host::current().messages().post(window, WM_TASK_PROGRESS, position, 0);
}

using Buffer = std::vector<std::uint8_t>;
Buffer PieceBuffer() { return Buffer(std::size_t{kPieceSectors} * kSector); }

// Copies `count` sectors from `from` up to `to` (to > from), last piece first, so that
// no sector is overwritten before it was read.
bool CopyUp(const DiskInfo& dinfo, std::uint32_t from, std::uint32_t to, std::uint32_t count) {
    Buffer buffer = PieceBuffer();
    for (std::uint32_t k = PieceCount(count); k-- > 0;) {
        // Counted from 0, so p.lba is the distance into both runs. For 300 sectors the pieces go
        // 256, 128, 0.
        const SectorPiece p = PieceAt(0, count, k);
        const auto at = static_cast<std::uint32_t>(p.lba);
        if (ReadHiddenSectors(dinfo, from + at, buffer.data(), p.count) == 0) return false;
        if (WriteHiddenSectors(dinfo, to + at, buffer.data(), p.count) == 0) return false;
    }
    return true;
}

}  // namespace

LoadResult LoadZone(DiskInfo& dinfo, Zone& zone) {
    zone.capacity = ReservedCapacity(dinfo);
    if (zone.capacity == 0) return LoadResult::NoReservedArea;
    Sector sector{};
    if (ReadHiddenSectors(dinfo, 0, sector.data(), 1) == 0) return LoadResult::Failed;
    zone.header = ParseHeader(sector);
    // Must come before the table is read, because the header supplies both the buffer's size and
    // the sectors to read.
    if (!HeaderFits(zone.header, zone.capacity)) return LoadResult::Failed;
    zone.table.assign(std::size_t{zone.header.table_sectors()} * kSector, 0);
    if (ReadHiddenSectors(dinfo, zone.header.table_first, zone.table.data(), zone.header.table_sectors()) == 0)
        return LoadResult::Failed;
    std::optional<Table> parsed = ParseTable(zone.table, zone.header);
    if (!parsed) return LoadResult::Failed;
    zone.parsed = std::move(*parsed);
    return LoadResult::Loaded;
}

int InitZone(DiskInfo& dinfo, std::uint32_t tail) {
    const std::uint32_t capacity = ReservedCapacity(dinfo);
    // Header and table must leave at least one sector for data.
    if (capacity <= kInitSectors) return 0;
    Buffer sectors(std::size_t{kInitSectors} * kSector, 0);
    const Sector header = BuildHeader(NewHeader(capacity, tail));
    std::copy(header.begin(), header.end(), sectors.begin());
    const Bytes table = EmptyTable(kTableLast - kTableFirst + 1);
    // One sector in, behind the header, so that a single transfer from sector 0 writes both. Data
    // sectors are not touched.
    std::copy(table.begin(), table.end(), sectors.begin() + kSector);
    return WriteHiddenSectors(dinfo, 0, sectors.data(), kInitSectors);
}

bool WriteTable(const DiskInfo& dinfo, const Zone& zone) {
    return WriteHiddenSectors(dinfo, zone.header.table_first, zone.table.data(), zone.header.table_sectors()) != 0;
}

// Needs to <= first. Going upwards, each write then ends before the sectors still to be read, even
// when the two runs overlap.
bool MoveRun(const DiskInfo& dinfo, std::uint32_t first, std::uint32_t last, std::uint32_t to) {
    const std::uint32_t count = last - first + 1;
    Buffer buffer = PieceBuffer();
    for (std::uint32_t k = 0; k < PieceCount(count); ++k) {
        const SectorPiece p = PieceAt(0, count, k);
        const auto at = static_cast<std::uint32_t>(p.lba);
        if (ReadHiddenSectors(dinfo, first + at, buffer.data(), p.count) == 0) {
            // In an overlapping move the pieces already written have covered part of the old run.
            // Moving 300 sectors from 200 to 150, a failure at piece 1 copies 150-277 back to
            // 200-327.
            CopyUp(dinfo, to, first, at);
            return false;
        }
        if (WriteHiddenSectors(dinfo, to + at, buffer.data(), p.count) == 0) {
            // A write the device broke off may have reached the piece's own old sectors.
            WriteHiddenSectors(dinfo, first + at, buffer.data(), p.count);
            CopyUp(dinfo, to, first, at);
            return false;
        }
    }
    return true;
}

bool Compact(const DiskInfo& dinfo, Zone& zone) {
    // The plan is made once, before the loop changes the entries it was drawn from. The table is
    // written after each move, so a later failure leaves the finished moves valid.
    for (const Move& m : PlanCompaction(zone.parsed, zone.header)) {
        Entry& entry = zone.parsed.entries[m.index];
        if (!MoveRun(dinfo, m.from, m.last, m.to)) return false;
        const Bytes before = zone.table;
        ApplyMove(zone.table, entry, m.to);
        if (!WriteTable(dinfo, zone)) {
            zone.table = before;
            // The device refused the new table, so the data goes back to where the old one says it
            // is.
            CopyUp(dinfo, m.to, m.from, m.last - m.from + 1);
            return false;
        }
        // `last` has to be set first, as it needs the old `first`: 500-519 moved to 300 gives 300
        // + 19 = 319.
        entry.last = m.to + (entry.last - entry.first);
        entry.first = m.to;
    }
    return true;
}

bool WriteRunFromFile(const DiskInfo& dinfo, reserved::HostFile& file, std::uint32_t size, std::uint32_t first,
                      host::Window window) {
    const std::uint32_t sectors = SectorsFor(size);
    const std::uint32_t pieces = PieceCount(sectors);
    Progress(window, 0);
    Buffer buffer = PieceBuffer();
    for (std::uint32_t k = 0; k < pieces; ++k) {
        const SectorPiece p = PieceAt(first, sectors, k);
        file.read_piece(std::span(buffer).first(std::size_t{p.count} * kSector), buffer.size());
        if (WriteHiddenSectors(dinfo, static_cast<std::uint32_t>(p.lba), buffer.data(), p.count) == 0) return false;
        Progress(window, k * kProgressEnd / pieces);
    }
    Progress(window, kProgressEnd);
    return true;
}

bool ReadRun(const DiskInfo& dinfo, std::uint32_t first, std::uint32_t last, const PieceSink& take) {
    // An empty run succeeds without calling `take`, and the count below cannot wrap.
    if (last < first) return true;
    const std::uint32_t count = last - first + 1;
    Buffer buffer = PieceBuffer();
    for (std::uint32_t k = 0; k < PieceCount(count); ++k) {
        const SectorPiece p = PieceAt(first, count, k);
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        if (ReadHiddenSectors(dinfo, static_cast<std::uint32_t>(p.lba), buffer.data(), p.count) == 0) return false;
        // The span shows a buffer the next piece overwrites, so `take` must use the bytes before
        // it returns. Its false ends the run.
        if (!take(k, std::span(buffer).first(std::size_t{p.count} * kSector))) return false;
    }
    return true;
}

}  // namespace wqx::reserved::zone
