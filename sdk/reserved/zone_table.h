// The zone file table as bytes: the zone header in reserved sector 0, the table of
// entries in the sectors after it, and the placement of files in the data region.
// Nothing here touches a device, so every rule can be checked on a buffer.
//
// Device bytes are outside input: a parse never reads past the buffer it is given and
// reports a table that does not describe a sane layout (no end marker, fields that run
// past their entry, runs outside the data region or out of order) as corrupt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wqx::reserved::zone {

inline constexpr char kHeaderText[] = "WQX Reserved Zone Description";
inline constexpr std::size_t kHeaderTextSize = 32;
inline constexpr std::uint32_t kTableFirst = 1;
inline constexpr std::uint32_t kTableLast = 15;
inline constexpr std::uint32_t kDataFirst = 16;
inline constexpr std::uint32_t kSector = 512;
// The longest name whose entry length still fits in its byte.
inline constexpr std::size_t kMaxNameLength = 236;
// A table area the header may name: at most this many sectors are ever read.
inline constexpr std::uint32_t kMaxTableSectors = 128;

inline constexpr std::uint8_t kEntryStart[2] = {0xFF, 0x00};
inline constexpr std::uint8_t kEndMarker[2] = {0xFF, 0xFE};

using Sector = std::array<std::uint8_t, kSector>;
using Bytes = std::vector<std::uint8_t>;

struct Header {
    std::uint32_t total = 0;
    std::uint32_t table_first = 0;
    std::uint32_t table_last = 0;
    std::uint32_t data_first = 0;
    std::uint32_t data_last = 0;
    std::uint32_t tail = 0;

    std::uint32_t table_sectors() const { return table_last - table_first + 1; }
};

// The header InitReservedZone writes for an area of `capacity` sectors that keeps
// `tail` sectors at its end out of the data region (a tail that leaves no data region
// is ignored). Needs a capacity above kDataFirst.
Header NewHeader(std::uint32_t capacity, std::uint32_t tail);
Sector BuildHeader(const Header& header);
Header ParseHeader(std::span<const std::uint8_t, kSector> sector);
// Whether the header's numbers describe a table and a data region inside an area of
// `capacity` sectors: table before data, data inside the area, table not too large.
bool HeaderFits(const Header& header, std::uint32_t capacity);

// An empty table area of `sectors` sectors: the end marker alone.
Bytes EmptyTable(std::uint32_t sectors);

// Sectors a file of `size` bytes occupies; an empty file keeps one sector so that its
// entry names a real run.
std::uint32_t SectorsFor(std::uint32_t size);

struct Entry {
    std::size_t offset = 0;      // where the entry starts in the table
    std::size_t length = 0;      // its entry-length byte
    std::size_t size_bytes = 4;  // L, the byte count of its size field
    std::string name;
    std::uint32_t size = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

struct Table {
    std::vector<Entry> entries;  // in table order
    std::size_t end_marker = 0;  // offset of 0xFF 0xFE
};

// Walks the table: 0xFF 0xFE ends it, 0xFF 0x00 starts an entry (the walk advances by
// its length byte), any other byte is stepped over. Empty when the walk finds no end
// marker or an entry whose fields do not fit in it or in the table.
std::optional<Table> WalkTable(std::span<const std::uint8_t> table);
// WalkTable, and every run inside the data region, first <= last, holding its size, in
// ascending order without overlap.
std::optional<Table> ParseTable(std::span<const std::uint8_t> table, const Header& header);

// The entry bytes for a name of at most kMaxNameLength bytes (empty when longer).
Bytes BuildEntry(std::string_view name, std::uint32_t size, std::uint32_t first);
const Entry* FindEntry(const Table& table, std::string_view name);

// Where an add puts a file: first fit in table order. A gap between two files is taken
// only when it holds more bytes than the file, the gap after the last file when it
// holds at least as many; a gap before the first file runs from the data region's
// second sector.
struct Placement {
    bool fits = false;
    std::uint32_t first = 0;        // the run's first sector, when it fits
    std::size_t insert_at = 0;      // table offset of the new entry, when it fits
    bool compaction_helps = false;  // no gap fits, but the free sectors together do
};
Placement PlaceFile(const Table& table, const Header& header, std::uint32_t size);

// A copy of the table bytes with `entry` inserted at `at`; empty when the table area
// has no room for it.
std::optional<Bytes> InsertEntry(std::span<const std::uint8_t> table, const Table& parsed, std::size_t at,
                                 std::span<const std::uint8_t> entry);
// The table bytes with `entry` removed and the freed bytes at the end zeroed; empty when
// they would not parse again as the same table without it (stray bytes before the entry
// that the bytes after it would join into an entry start): such a table is never written.
std::optional<Bytes> RemoveEntry(std::span<const std::uint8_t> table, const Table& parsed, const Entry& entry,
                                 const Header& header);

// One move of a compaction: the file of entry `index` goes down to `to`.
struct Move {
    std::size_t index = 0;
    std::uint32_t from = 0;
    std::uint32_t last = 0;
    std::uint32_t to = 0;
};
// The moves that close the gaps: the first file goes to the first data sector when it
// starts two or more sectors after it, every later file right after the file before it
// when at least one free sector lies between them.
std::vector<Move> PlanCompaction(const Table& table, const Header& header);
// Rewrites the run fields of the moved entry in the table bytes.
void ApplyMove(std::span<std::uint8_t> table, const Entry& entry, std::uint32_t to);

// The list of names, each followed by a NUL byte, in table order: the entries are
// counted while the budget `capacity` (less each name's length) stays above 0, and with
// `out` written as far as they fit in `capacity` bytes (a name that does not fit ends
// the list). Returns the bytes the counted names take.
std::size_t ListNames(const Table& table, std::size_t capacity, char* out);

std::uint32_t Be32(const std::uint8_t* p);
void PutBe32(std::uint8_t* p, std::uint32_t v);

}  // namespace wqx::reserved::zone
