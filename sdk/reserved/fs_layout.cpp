#include "reserved/fs_layout.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "common/ceil_div.h"

namespace wqx::reserved::fs {

namespace {

struct UnitRow {
    std::uint32_t below;  // capacities below this many sectors
    UnitChoice choice;
};

// Rows ascend and the first match wins, so each bound is exclusive. In the 2-byte rows bound /
// unit is 65536 (262144 / 4, for one), so a smaller capacity never has more units than 16 bits can
// number.
constexpr UnitRow kUnitTable[] = {
    {262144, {4, 2}},   {524288, {8, 2}},   {1048576, {16, 2}},  {2097152, {32, 2}},
    {4194304, {64, 2}}, {16777216, {8, 4}}, {33554432, {16, 4}}, {67108864, {32, 4}},
};

// Header fields: the labels and where each counted number lies.
struct Label {
    std::size_t offset;
    const char* text;
};
constexpr Label kLabels[] = {{16, "Phy. Size(LBA)"},  {48, "File Save Unit"}, {80, "Linker Buf Size"},
                             {112, "Data Area Size"}, {144, "Hex Area Size"}, {176, "Data Start Unit"}};
constexpr std::size_t kWidthAt = 15;
constexpr std::size_t kPhySizeAt = 32, kUnitAt = 64, kLinkerBufAt = 96, kLinkerStartAt = 104, kDataSizeAt = 128,
                      kDataFirstAt = 136, kHexSizeAt = 160, kHexStartAt = 168, kDataStartUnitAt = 192;

// Data areas above this many sectors keep link-table sectors free for the directory.
constexpr std::uint32_t kLargeDataArea = 131072;
// In sectors; PlanFormat converts it to whole link-table sectors.
constexpr std::uint32_t kDirectoryReserve = 2500;

// Record fields.
constexpr std::size_t kNameLengthAt = 1, kFirstNameAt = 3, kFirstUnitAt = 24, kSizeAt = 28;
constexpr std::size_t kSequenceAt = 1, kCountAt = 2, kContinuationNameAt = 3;

using common::StoreLe32;

std::uint32_t GetLe(const std::uint8_t* p, std::uint32_t bytes) {
    std::uint32_t v = 0;
    for (std::uint32_t i = bytes; i-- > 0;) v = v << 8 | p[i];
    return v;
}

std::size_t ContinuationSlots(std::size_t n) {
    return n <= kFirstSlotName ? 0 : common::CeilDiv(n - kFirstSlotName, kContinuationName);
}

// The name of the record whose first slot is at `at`; none when a continuation slot
// does not carry the bytes it should.
std::optional<std::string> RecordName(std::span<const std::uint8_t> dir, std::size_t at, std::size_t n) {
    const std::size_t head = std::min(n, kFirstSlotName);
    std::string name(reinterpret_cast<const char*>(dir.data() + at + kFirstNameAt), head);
    for (std::size_t k = 1; k <= ContinuationSlots(n); ++k) {
        // Stays inside the buffer because ParseDirectory has already checked that all of the
        // record's slots fit.
        const std::uint8_t* slot = dir.data() + at + k * kSlot;
        // name.size() is what has been gathered so far: a 40-character name comes as 13, 20 and 7,
        // and each slot's count byte has to agree.
        const std::size_t want = std::min(kContinuationName, n - name.size());
        if (slot[0] != kContinuation || slot[kCountAt] != want) return std::nullopt;
        name.append(reinterpret_cast<const char*>(slot + kContinuationNameAt), want);
    }
    return name;
}

}  // namespace

UnitChoice FSChooseUnit(std::uint32_t capacity) {
    for (const UnitRow& row : kUnitTable)
        if (capacity < row.below) return row.choice;
    return std::end(kUnitTable)[-1].choice;
}

// For example, 200000 sectors without a hex area give 4-sector units with 2-byte links, 195
// link-table sectors and 199677 data sectors.
std::optional<FSParameters> PlanFormat(std::uint32_t capacity, std::uint32_t hex_sectors) {
    const UnitChoice c = FSChooseUnit(capacity);
    FSParameters p{};
    p.LinkerStart = kLinkerStart;
    p.PhySize = capacity;
    p.LinkWidth = c.width;
    p.FileSaveUnit = c.unit;
    // One link-table sector describes (512 / width) * unit sectors, 1024 in the smallest row. The
    // division rounds down, so a capacity below that gets no table and fails the units() check at
    // the end.
    p.LinkerBufSize = capacity / ((kSector / c.width) * c.unit);
    // Summed in 64 bits so that a huge hex_sectors cannot wrap and pass the comparison.
    const std::uint64_t used = std::uint64_t{kLinkerStart} + p.LinkerBufSize + hex_sectors;
    if (used >= capacity) return std::nullopt;
    p.DataAreaSize = static_cast<std::uint32_t>(capacity - used);
    p.HexAreaSize = hex_sectors;
    p.HexAreaStart = kLinkerStart + p.LinkerBufSize + p.DataAreaSize;
    // DataStartUnit counts link-table sectors, not units. With 4-sector units and 2-byte links it
    // is 2500 / 4 / 256 + 1 = 3, so file data starts at unit 3 * 256 = 768.
    p.DataStartUnit = p.DataAreaSize > kLargeDataArea ? (kDirectoryReserve / c.unit) / (kSector / c.width) + 1 : 0;
    if (Geometry(p).units() == 0) return std::nullopt;
    return p;
}

std::size_t CountBytes(std::uint32_t value) {
    std::size_t k = 0;
    for (; value != 0; value >>= 8) ++k;
    return k;
}

void PutCountedValue(std::span<std::uint8_t> header, std::uint32_t value, std::size_t offset) {
    const std::size_t k = CountBytes(value);
    header[offset] = static_cast<std::uint8_t>(k);
    for (std::size_t i = 0; i < k; ++i) header[offset + 1 + i] = static_cast<std::uint8_t>(value >> (8 * (k - 1 - i)));
}

std::optional<std::uint32_t> GetCountedValue(std::span<const std::uint8_t> header, std::size_t offset) {
    if (offset >= header.size()) return std::nullopt;
    const std::size_t k = header[offset];
    if (k > 4 || offset + 1 + k > header.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < k; ++i) v = v << 8 | header[offset + 1 + i];
    return v;
}

Sector BuildHeader(const FSParameters& p) {
    Sector s{};
    std::memcpy(s.data(), kHeaderText, sizeof kHeaderText - 1);
    s[kWidthAt] = static_cast<std::uint8_t>(p.LinkWidth);
    for (const Label& l : kLabels) std::memcpy(s.data() + l.offset, l.text, std::strlen(l.text));
    const std::pair<std::size_t, std::uint32_t> numbers[] = {
        {kPhySizeAt, p.PhySize},         {kUnitAt, p.FileSaveUnit},     {kLinkerBufAt, p.LinkerBufSize},
        {kLinkerStartAt, p.LinkerStart}, {kDataSizeAt, p.DataAreaSize}, {kDataFirstAt, p.LinkerStart + p.LinkerBufSize},
        {kHexSizeAt, p.HexAreaSize},     {kHexStartAt, p.HexAreaStart}, {kDataStartUnitAt, p.DataStartUnit}};
    for (const auto& [at, value] : numbers) PutCountedValue(s, value, at);
    return s;
}

std::optional<FSParameters> ParseHeader(std::span<const std::uint8_t, kSector> s) {
    FSParameters p{};
    p.LinkWidth = s[kWidthAt];
    if (p.LinkWidth != 2 && p.LinkWidth != 4) return std::nullopt;
    const std::pair<std::size_t, std::uint32_t*> numbers[] = {
        {kPhySizeAt, &p.PhySize},         {kUnitAt, &p.FileSaveUnit},          {kLinkerBufAt, &p.LinkerBufSize},
        {kLinkerStartAt, &p.LinkerStart}, {kDataSizeAt, &p.DataAreaSize},      {kHexSizeAt, &p.HexAreaSize},
        {kHexStartAt, &p.HexAreaStart},   {kDataStartUnitAt, &p.DataStartUnit}};
    for (const auto& [at, field] : numbers) {
        const std::optional<std::uint32_t> v = GetCountedValue(s, at);
        if (!v) return std::nullopt;
        *field = *v;
    }
    return p;
}

bool ParametersFit(const FSParameters& p, std::uint32_t capacity) {
    // These tests come first because Geometry below divides by both the width and the unit.
    if ((p.LinkWidth != 2 && p.LinkWidth != 4) || p.FileSaveUnit == 0 || p.LinkerStart == 0) return false;
    if (p.PhySize > capacity) return false;
    const std::uint64_t data_end = std::uint64_t{p.LinkerStart} + p.LinkerBufSize + p.DataAreaSize;
    if (data_end > capacity) return false;
    // An empty hex area may carry any start value.
    if (p.HexAreaSize != 0 && (p.HexAreaStart < data_end || std::uint64_t{p.HexAreaStart} + p.HexAreaSize > capacity))
        return false;
    return Geometry(p).units() != 0;
}

std::uint32_t Geometry::units() const {
    const std::uint64_t entries = std::uint64_t{params.LinkerBufSize} * per_sector();
    const std::uint64_t data_units = params.DataAreaSize / params.FileSaveUnit;
    // A unit numbered like the end mark could not be linked to.
    return static_cast<std::uint32_t>(std::min({entries, data_units, std::uint64_t{end_mark()}}));
}

// Capped at units(), so a reserve larger than the area leaves no file units instead of pointing
// past the end.
std::uint32_t Geometry::first_file_unit() const {
    const std::uint64_t first = std::uint64_t{params.DataStartUnit} * per_sector();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(first, units()));
}

std::uint32_t Geometry::units_for(std::uint32_t bytes) const {
    const std::uint32_t u = common::CeilDiv(bytes, unit_bytes());
    return std::max<std::uint32_t>(u, 1);
}

std::uint32_t GetLink(std::span<const std::uint8_t> table, std::uint32_t unit, std::uint32_t width) {
    return GetLe(table.data() + std::size_t{unit} * width, width);
}

// Only the low `width` bytes of the value are stored.
void SetLink(std::span<std::uint8_t> table, std::uint32_t unit, std::uint32_t width, std::uint32_t value) {
    std::uint8_t* p = table.data() + std::size_t{unit} * width;
    for (std::uint32_t i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// On failure `runs` keeps the units passed so far, so use it only after true. Entries 0 -> 1, 1 ->
// 5 and 5 -> end mark give the runs {0, 2} and {5, 1}.
bool WalkChain(std::span<const std::uint8_t> table, const Geometry& g, std::uint32_t first, Runs& runs) {
    runs.clear();
    const std::uint64_t entries = table.size() / g.params.LinkWidth;
    const std::uint32_t units = static_cast<std::uint32_t>(std::min<std::uint64_t>(g.units(), entries));
    std::uint32_t current = first;
    for (std::uint32_t steps = 0; steps < units; ++steps) {
        // Tested before GetLink, which does no bounds check of its own.
        if (current >= units) return false;
        const std::uint32_t next = GetLink(table, current, g.params.LinkWidth);
        // Zero means free, so unit 0 can start a chain but never follow another unit.
        if (next == 0) return false;
        AddUnit(runs, current);
        if (next == g.end_mark()) return true;
        current = next;
    }
    return false;  // more steps than units: the chain loops
}

void AddUnit(Runs& runs, std::uint32_t unit) {
    if (!runs.empty() && runs.back().start + runs.back().count == unit) {
        ++runs.back().count;
        return;
    }
    runs.push_back(UnitRun{unit, 1});
}

std::uint32_t UnitCount(const Runs& runs) {
    std::uint32_t n = 0;
    for (const UnitRun& r : runs) n += r.count;
    return n;
}

std::uint32_t RunSectors(const Runs& runs, std::uint32_t unit_sectors) { return UnitCount(runs) * unit_sectors; }

std::vector<std::pair<std::uint32_t, std::uint32_t>> ChainLinks(const Runs& runs, std::uint32_t end_mark, bool free) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const UnitRun& r = runs[i];
        for (std::uint32_t k = 0; k < r.count; ++k) {
            const std::uint32_t unit = r.start + k;
            std::uint32_t next = unit + 1;
            if (k + 1 == r.count) next = i + 1 < runs.size() ? runs[i + 1].start : end_mark;
            links.emplace_back(unit, free ? 0 : next);
        }
    }
    return links;
}

std::size_t RecordSize(std::size_t name_length) { return kSlot * (1 + ContinuationSlots(name_length)); }

Bytes BuildRecord(std::uint32_t size, std::string_view name, std::uint32_t first_unit, int kind) {
    const std::size_t n = name.size();
    if (n > kMaxNameLength) return {};
    Bytes r(RecordSize(n), 0);
    r[0] = kind == 0 ? kRecordStart : kOtherRecordStart;
    r[kNameLengthAt] = static_cast<std::uint8_t>(n >> 8);
    r[kNameLengthAt + 1] = static_cast<std::uint8_t>(n);
    const std::size_t head = std::min(n, kFirstSlotName);
    std::memcpy(r.data() + kFirstNameAt, name.data(), head);
    StoreLe32(r.data() + kFirstUnitAt, first_unit);
    StoreLe32(r.data() + kSizeAt, size);
    std::size_t done = head;
    for (std::size_t k = 1; done < n; ++k) {
        std::uint8_t* slot = r.data() + k * kSlot;
        const std::size_t part = std::min(kContinuationName, n - done);
        slot[0] = kContinuation;
        slot[kSequenceAt] = static_cast<std::uint8_t>(k);
        slot[kCountAt] = static_cast<std::uint8_t>(part);
        std::memcpy(slot + kContinuationNameAt, name.data() + done, part);
        done += part;
    }
    return r;
}

std::optional<std::vector<Record>> ParseDirectory(std::span<const std::uint8_t> dir, std::uint32_t width) {
    std::vector<Record> records;
    std::size_t at = 0;
    while (at + kSlot <= dir.size()) {
        if (dir[at] != kRecordStart && dir[at] != kOtherRecordStart) {
            at += kSlot;
            continue;
        }
        const std::size_t n = std::size_t{dir[at + kNameLengthAt]} << 8 | dir[at + kNameLengthAt + 1];
        Record r;
        r.offset = at;
        r.bytes = RecordSize(n);
        if (at + r.bytes > dir.size()) return std::nullopt;
        std::optional<std::string> name = RecordName(dir, at, n);
        if (!name) return std::nullopt;
        r.name = std::move(*name);
        r.first_unit = GetLe(dir.data() + at + kFirstUnitAt, width);
        r.size = GetLe(dir.data() + at + kSizeAt, 4);
        records.push_back(std::move(r));
        at += records.back().bytes;
    }
    return records;
}

// Compares names byte for byte. The pointer refers into `records` and is lost when that vector
// changes.
const Record* FindRecord(const std::vector<Record>& records, std::string_view name) {
    const auto it = std::find_if(records.begin(), records.end(), [name](const Record& r) { return r.name == name; });
    return it != records.end() ? &*it : nullptr;
}

std::optional<std::size_t> FindFreeStretch(std::span<const std::uint8_t> dir, const std::vector<Record>& records,
                                           const Runs& runs, std::size_t need) {
    std::vector<bool> used(dir.size() / kSlot, false);
    for (const Record& r : records)
        for (std::size_t s = r.offset / kSlot; s < (r.offset + r.bytes) / kSlot && s < used.size(); ++s) used[s] = true;
    for (const UnitRun& run : runs) {
        std::size_t stretch = 0, begin = run.begin;
        for (std::size_t at = run.begin; at + kSlot <= run.end && at + kSlot <= dir.size(); at += kSlot) {
            if (used[at / kSlot]) {
                stretch = 0;
                begin = at + kSlot;
                continue;
            }
            stretch += kSlot;
            if (stretch >= need) return begin;
        }
    }
    return std::nullopt;
}

std::size_t ListRecords(const std::vector<Record>& records, char* out, std::size_t limit) {
    std::size_t result = 0;
    for (const Record& r : records) {
        const std::string digits = std::to_string(r.size);
        // The 2 covers the TAB and the separator, whose byte is counted but left as the caller had
        // it.
        const std::size_t item = r.name.size() + digits.size() + 2;
        if (out != nullptr && result + item <= limit) {
            std::memcpy(out + result, r.name.data(), r.name.size());
            out[result + r.name.size()] = '\t';
            std::memcpy(out + result + r.name.size() + 1, digits.data(), digits.size());
        }
        result += item;
        // The result then includes the first item that did not fit, so a value above `limit`
        // signals a cut list. Two 10-byte items with limit 15 return 20, with only the first
        // copied.
        if (result > limit) break;
    }
    return result;
}

}  // namespace wqx::reserved::fs
