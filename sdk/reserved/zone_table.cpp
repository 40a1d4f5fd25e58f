#include "reserved/zone_table.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "common/ceil_div.h"

namespace wqx::reserved::zone {

namespace {

// Header fields (big-endian 32-bit).
constexpr std::size_t kTotalAt = 32, kTableFirstAt = 36, kTableLastAt = 40, kDataFirstAt = 44, kDataLastAt = 48,
                      kTailAt = 52;
// Entry fields: length byte, name length, name from 4.
constexpr std::size_t kLengthAt = 2, kNameLengthAt = 3, kNameAt = 4;
// Bytes of an entry besides its name and its size field.
constexpr std::size_t kFixedBytes = 15;
// Entries built here use four size bytes, but parsed ones may have zero to four, so field
// positions must come from Entry::size_bytes.
constexpr std::size_t kSizeFieldBytes = 4;

bool At(std::span<const std::uint8_t> t, std::size_t p, const std::uint8_t (&pair)[2]) {
    return p + 1 < t.size() && t[p] == pair[0] && t[p + 1] == pair[1];
}

// Big-endian; zero bytes give 0. More than four would shift the top bytes out, which ReadEntry
// rules out beforehand.
std::uint32_t ReadNumber(const std::uint8_t* p, std::size_t bytes) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// The entry at `p` (which holds 0xFF 0x00), or none when its fields do not fit.
std::optional<Entry> ReadEntry(std::span<const std::uint8_t> t, std::size_t p) {
    if (p + kNameAt > t.size()) return std::nullopt;
    Entry e;
    e.offset = p;
    e.length = t[p + kLengthAt];
    const std::size_t n = t[p + kNameLengthAt];
    // Uses >= because the size-count byte behind the name is read next and must lie inside the
    // table too.
    if (p + kNameAt + n >= t.size()) return std::nullopt;
    e.size_bytes = t[p + kNameAt + n];
    // The minimum length keeps both run fields inside the entry, and being at least 15 it also
    // guarantees that WalkTable moves forward. A longer entry is accepted and its extra bytes are
    // ignored.
    if (e.size_bytes > kSizeFieldBytes || e.length < kFixedBytes + n + e.size_bytes || p + e.length > t.size())
        return std::nullopt;
    const std::uint8_t* base = t.data() + p;
    e.name.assign(reinterpret_cast<const char*>(base + kNameAt), n);
    e.size = ReadNumber(base + kNameAt + n + 1, e.size_bytes);
    const std::size_t first_at = kNameAt + n + 1 + e.size_bytes;
    e.first = Be32(base + first_at);
    // Five, not four: a separator byte follows each of the two sector numbers.
    e.last = Be32(base + first_at + 5);
    return e;
}

std::size_t FirstFieldAt(const Entry& e) { return e.offset + kNameAt + e.name.size() + 1 + e.size_bytes; }

// An empty file laid out by the table's own rule (last = first + ceil(0 / 512) - 1) is a
// run of no sectors just before `first`: accepted, and it takes no room.
bool RunHoldsEntry(const Entry& e, const Header& h) {
    if (e.first < h.data_first || e.last > h.data_last) return false;
    if (e.size == 0 && std::uint64_t{e.last} + 1 == e.first) return true;
    if (e.first > e.last) return false;
    return (std::uint64_t{e.last} - e.first + 1) * kSector >= e.size;
}

}  // namespace

std::uint32_t Be32(const std::uint8_t* p) { return common::LoadBe32(p); }

void PutBe32(std::uint8_t* p, std::uint32_t v) { common::StoreBe32(p, v); }

Header NewHeader(std::uint32_t capacity, std::uint32_t tail) {
    Header h{capacity, kTableFirst, kTableLast, kDataFirst, capacity - 1, 0};
    // With capacity 1000 a tail of 100 gives data_last 899; a tail of 984 would leave nothing
    // after sector 16, so data_last stays 999 and the stored tail 0. A capacity below 16 would
    // wrap the subtraction.
    if (tail < capacity - kDataFirst) {
        h.data_last = capacity - 1 - tail;
        h.tail = tail;
    }
    return h;
}

Sector BuildHeader(const Header& h) {
    Sector s{};
    std::memcpy(s.data(), kHeaderText, sizeof kHeaderText - 1);
    PutBe32(s.data() + kTotalAt, h.total);
    PutBe32(s.data() + kTableFirstAt, h.table_first);
    PutBe32(s.data() + kTableLastAt, h.table_last);
    PutBe32(s.data() + kDataFirstAt, h.data_first);
    PutBe32(s.data() + kDataLastAt, h.data_last);
    PutBe32(s.data() + kTailAt, h.tail);
    return s;
}

Header ParseHeader(std::span<const std::uint8_t, kSector> s) {
    return Header{Be32(s.data() + kTotalAt),     Be32(s.data() + kTableFirstAt), Be32(s.data() + kTableLastAt),
                  Be32(s.data() + kDataFirstAt), Be32(s.data() + kDataLastAt),   Be32(s.data() + kTailAt)};
}

bool HeaderFits(const Header& h, std::uint32_t capacity) {
    // Sector 0 belongs to the header, hence table_first >= 1. The order test comes before the
    // subtraction so that the table size cannot wrap.
    return h.total <= capacity && h.table_first >= 1 && h.table_first <= h.table_last &&
           h.table_last - h.table_first < kMaxTableSectors && h.table_last < h.data_first &&
           h.data_first <= h.data_last && h.data_last < capacity;
}

Bytes EmptyTable(std::uint32_t sectors) {
    Bytes t(std::size_t{sectors} * kSector, 0);
    if (t.size() >= 2) std::copy(std::begin(kEndMarker), std::end(kEndMarker), t.begin());
    return t;
}

std::uint32_t SectorsFor(std::uint32_t size) {
    const std::uint32_t sectors = common::CeilDiv(size, kSector);
    return std::max<std::uint32_t>(sectors, 1);
}

std::optional<Table> WalkTable(std::span<const std::uint8_t> t) {
    Table table;
    std::size_t p = 0;
    while (p + 1 < t.size()) {
        if (At(t, p, kEndMarker)) {
            table.end_marker = p;
            return table;
        }
        if (!At(t, p, kEntryStart)) {
            ++p;
            continue;
        }
        std::optional<Entry> e = ReadEntry(t, p);
        if (!e) return std::nullopt;
        // Jumping by the length byte keeps marker-like bytes inside a name or number from being
        // taken for a marker.
        p += e->length;
        table.entries.push_back(std::move(*e));
    }
    return std::nullopt;
}

std::optional<Table> ParseTable(std::span<const std::uint8_t> t, const Header& h) {
    std::optional<Table> table = WalkTable(t);
    if (!table) return std::nullopt;
    const Entry* previous = nullptr;
    for (const Entry& e : table->entries) {
        // Comparing with the previous run alone is enough: each run has first <= last, so
        // ascending neighbours exclude any overlap.
        if (!RunHoldsEntry(e, h) || (previous != nullptr && e.first <= previous->last)) return std::nullopt;
        previous = &e;
    }
    return table;
}

Bytes BuildEntry(std::string_view name, std::uint32_t size, std::uint32_t first) {
    if (name.size() > kMaxNameLength) return {};
    const std::size_t n = name.size();
    Bytes e(kFixedBytes + kSizeFieldBytes + n, 0);
    e[0] = kEntryStart[0];
    e[1] = kEntryStart[1];
    // At the longest name this is 15 + 4 + 236 = 255, the most the byte can hold.
    e[kLengthAt] = static_cast<std::uint8_t>(e.size());
    e[kNameLengthAt] = static_cast<std::uint8_t>(n);
    std::memcpy(e.data() + kNameAt, name.data(), n);
    std::uint8_t* p = e.data() + kNameAt + n;
    p[0] = kSizeFieldBytes;
    PutBe32(p + 1, size);
    PutBe32(p + 5, first);
    PutBe32(p + 10, first + SectorsFor(size) - 1);
    return e;
}

// Matches the exact bytes and returns the first of any duplicates. The pointer goes into
// `table.entries` and dies with it or when the vector changes.
const Entry* FindEntry(const Table& table, std::string_view name) {
    const auto it =
        std::find_if(table.entries.begin(), table.entries.end(), [name](const Entry& e) { return e.name == name; });
    return it != table.entries.end() ? &*it : nullptr;
}

Placement PlaceFile(const Table& table, const Header& h, std::uint32_t size) {
    const std::uint64_t need = SectorsFor(size);
    std::uint64_t free = 0;
    std::uint32_t previous_end = h.data_first;
    Placement place;
    for (const Entry& e : table.entries) {
        // With the previous file ending at 20 and this one starting at 25 the gap is 4 sectors, 21
        // to 24. A file starting at data_first itself gives 0 instead of a wrapped difference.
        const std::uint64_t gap = e.first > previous_end ? e.first - previous_end - 1 : 0;
        // That gap of 2048 bytes takes a file of 2047 bytes but not one of 2048.
        if (gap * kSector > size && gap >= need) {
            place.fits = true;
            place.first = previous_end + 1;
            // Inserting before the later file's entry keeps the table in sector order; otherwise
            // ParseTable would reject it.
            place.insert_at = e.offset;
            return place;
        }
        free += gap;
        previous_end = e.last;
    }
    const std::uint64_t start = std::uint64_t{previous_end} + (table.entries.empty() ? 0 : 1);
    const std::uint64_t room = start <= h.data_last ? h.data_last - start + 1 : 0;
    // The sector test matters for an empty file: no room at all still holds its 0 bytes, but it
    // needs one sector.
    if (room * kSector >= size && room >= need) {
        place.fits = true;
        place.first = static_cast<std::uint32_t>(start);
        place.insert_at = table.end_marker;
        return place;
    }
    free += room;
    place.compaction_helps = free * kSector > size && free >= need;
    return place;
}

std::optional<Bytes> InsertEntry(std::span<const std::uint8_t> t, const Table& parsed, std::size_t at,
                                 std::span<const std::uint8_t> entry) {
    const std::size_t keep_end = parsed.end_marker + 2;  // through the marker's second byte
    // The marker's second byte moves to end_marker + 1 + entry.size(), which must stay inside the
    // area. `at` may equal the end marker, which appends.
    if (entry.size() + parsed.end_marker + 1 >= t.size() || at > parsed.end_marker) return std::nullopt;
    Bytes out(t.begin(), t.end());
    std::copy_backward(t.begin() + at, t.begin() + keep_end, out.begin() + keep_end + entry.size());
    std::copy(entry.begin(), entry.end(), out.begin() + at);
    return out;
}

std::optional<Bytes> RemoveEntry(std::span<const std::uint8_t> t, const Table& parsed, const Entry& e,
                                 const Header& h) {
    const std::size_t keep_end = parsed.end_marker + 2;
    Bytes out(t.begin(), t.end());
    std::copy(t.begin() + e.offset + e.length, t.begin() + keep_end, out.begin() + e.offset);
    std::fill(out.begin() + keep_end - e.length, out.begin() + keep_end, std::uint8_t{0});
    const std::optional<Table> again = ParseTable(out, h);
    if (!again || again->entries.size() + 1 != parsed.entries.size()) return std::nullopt;
    return out;
}

// Plans as if each earlier move were already done, so the moves must be carried out in order. With
// data from 16, runs 20-22 and 30-31 become 16-18 and 19-20.
std::vector<Move> PlanCompaction(const Table& table, const Header& h) {
    std::vector<Move> moves;
    std::uint32_t previous_end = h.data_first;
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const Entry& e = table.entries[i];
        std::uint32_t last = e.last;
        // The first comparison guards the unsigned subtraction. A first file at data_first + 1
        // stays where it is.
        if (e.first > previous_end && e.first - previous_end > 1) {
            const std::uint32_t to = i == 0 ? previous_end : previous_end + 1;
            moves.push_back({i, e.first, e.last, to});
            last = to + (e.last - e.first);
        }
        previous_end = last;
    }
    return moves;
}

// Changes only the bytes of the run fields; the entry keeps its length, so the offsets of all
// parsed entries stay valid. `e` itself keeps the old run, and the file's sectors are not copied
// here.
void ApplyMove(std::span<std::uint8_t> t, const Entry& e, std::uint32_t to) {
    const std::size_t at = FirstFieldAt(e);
    PutBe32(t.data() + at, to);
    t[at + 4] = 0;
    PutBe32(t.data() + at + 5, to + (e.last - e.first));
    t[at + 9] = 0;
}

std::size_t ListNames(const Table& table, std::size_t capacity, char* out) {
    std::size_t result = 0;
    std::int64_t budget = static_cast<std::int64_t>(capacity);
    for (const Entry& e : table.entries) {
        if (budget <= 0) break;
        if (out != nullptr) {
            if (result + e.name.size() + 1 > capacity) break;
            std::memcpy(out + result, e.name.data(), e.name.size());
            out[result + e.name.size()] = 0;
        }
        // The NUL is not charged here, so a count without `out` can exceed `capacity`: for 4 and
        // the names "abc" and "de" it returns 7, while with `out` the list stops at 4.
        budget -= static_cast<std::int64_t>(e.name.size());
        result += e.name.size() + 1;
    }
    return result;
}

}  // namespace wqx::reserved::zone
