// The zone header and table as a device may hold them: sector 0, then the table area.
// Every walk ends inside the buffer; a table that parses keeps its promises: first fit
// lands inside the data region without touching a file, the entry goes in and the table
// still parses, compaction only moves files down, and removing an entry keeps it sane.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "reserved/zone_table.h"
#include "tests/fuzz/fuzz_check.h"

using namespace wqx::reserved::zone;

namespace {

void CheckPlacement(std::span<const std::uint8_t> table, const Table& parsed, const Header& h, std::uint32_t size) {
    const Placement p = PlaceFile(parsed, h, size);
    if (!p.fits) return;
    const std::uint64_t last = std::uint64_t{p.first} + SectorsFor(size) - 1;
    FUZZ_CHECK(p.first >= h.data_first && last <= h.data_last);
    for (const Entry& e : parsed.entries) FUZZ_CHECK(last < e.first || p.first > e.last);
    const std::optional<Bytes> inserted = InsertEntry(table, parsed, p.insert_at, BuildEntry("fuzz", size, p.first));
    if (!inserted) return;
    const std::optional<Table> again = ParseTable(*inserted, h);
    FUZZ_CHECK(again && again->entries.size() == parsed.entries.size() + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Sector sector{};
    const std::size_t head = std::min<std::size_t>(size, kSector);
    std::memcpy(sector.data(), data, head);
    const std::span<const std::uint8_t> table(data + head, size - head);

    if (const std::optional<Table> walked = WalkTable(table)) {
        FUZZ_CHECK(walked->end_marker + 2 <= table.size());
        for (const Entry& e : walked->entries) FUZZ_CHECK(e.offset + e.length <= table.size());
        std::vector<char> names(table.size());
        FUZZ_CHECK(ListNames(*walked, names.size(), names.data()) <= names.size() + kMaxNameLength + 1);
    }

    const Header h = ParseHeader(sector);
    if (!HeaderFits(h, h.total)) return 0;
    const std::optional<Table> parsed = ParseTable(table, h);
    if (!parsed) return 0;
    CheckPlacement(table, *parsed, h, Be32(sector.data() + 56));
    for (const Move& m : PlanCompaction(*parsed, h)) FUZZ_CHECK(m.to >= h.data_first && m.to < m.from);
    if (!parsed->entries.empty()) {
        // A removal that would not read back is refused; one that is done reads back.
        if (const std::optional<Bytes> removed = RemoveEntry(table, *parsed, parsed->entries.front(), h)) {
            const std::optional<Table> again = ParseTable(*removed, h);
            FUZZ_CHECK(again && again->entries.size() + 1 == parsed->entries.size());
        }
    }
    return 0;
}
