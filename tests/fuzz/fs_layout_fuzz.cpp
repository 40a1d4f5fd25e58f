// The hidden file system's device bytes: the header in the first sector, then a link
// table of one of two fixed geometries, then directory slots. Headers parse or are
// refused, chain walks end with runs inside the data area, directory records stay
// inside their buffer, and the list never writes past its limit.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "reserved/fs_layout.h"
#include "tests/fuzz/fuzz_check.h"

using namespace wqx::reserved::fs;

namespace {

// 8 link-table sectors over units of 4 sectors, with 2- or 4-byte links.
FSParameters SmallGeometry(std::uint32_t width) {
    FSParameters p{};
    p.LinkerStart = kLinkerStart;
    p.LinkWidth = width;
    p.FileSaveUnit = 4;
    p.LinkerBufSize = 8;
    p.DataAreaSize = 8 * (kSector / width) * 4;
    p.PhySize = kLinkerStart + p.LinkerBufSize + p.DataAreaSize;
    p.HexAreaStart = p.PhySize;
    return p;
}

constexpr std::size_t kTableBytes = 8 * kSector;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Sector sector{};
    std::memcpy(sector.data(), data, std::min<std::size_t>(size, kSector));
    if (const std::optional<FSParameters> p = ParseHeader(sector)) {
        if (ParametersFit(*p, p->PhySize)) {
            const Geometry g(*p);
            FUZZ_CHECK(g.units() > 0 && std::uint64_t{g.unit_sector(g.units() - 1)} + p->FileSaveUnit <= p->PhySize);
        }
    }

    const Geometry g(SmallGeometry(sector[200] & 1 ? 4 : 2));
    std::vector<std::uint8_t> table(kTableBytes, 0);
    const std::size_t links = size > kSector ? std::min(size - kSector, kTableBytes) : 0;
    if (links != 0) std::memcpy(table.data(), data + kSector, links);
    Runs chain;
    if (WalkChain(table, g, sector[201], chain)) {
        FUZZ_CHECK(!chain.empty() && UnitCount(chain) <= g.units());
        for (const UnitRun& r : chain) FUZZ_CHECK(r.count > 0 && std::uint64_t{r.start} + r.count <= g.units());
    }

    const std::size_t dir_at = kSector + links;
    const std::span<const std::uint8_t> dir(data + std::min(dir_at, size), size - std::min(dir_at, size));
    const std::optional<std::vector<Record>> records = ParseDirectory(dir, g.params.LinkWidth);
    if (!records) return 0;
    for (const Record& r : *records)
        FUZZ_CHECK(r.offset + r.bytes <= dir.size() && r.bytes == RecordSize(r.name.size()));
    const Runs runs{UnitRun{0, 1, false, 0, dir.size() / 2}, UnitRun{1, 1, false, dir.size() / 2, dir.size()}};
    if (const auto at = FindFreeStretch(dir, *records, runs, 64)) FUZZ_CHECK(*at + 64 <= dir.size());
    const std::size_t limit = sector[202];
    std::vector<char> list(limit);
    ListRecords(*records, list.data(), limit);
    return 0;
}
