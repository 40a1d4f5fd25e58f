// The hidden file system as bytes: the unit choice and regions of a format, the header
// with its counted numbers, link-table entries, run lists, and the directory's records
// and free slots. Nothing here touches a device.
//
// Device bytes are outside input: the parsers never read past the buffer they are
// given, and a header whose regions do not fit the reserved area, or a directory record
// whose slots run past the directory or do not hold its name, is reported as such.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wqx/reserved.h"

namespace wqx::reserved::fs {

inline constexpr std::uint32_t kSector = 512;
inline constexpr std::uint32_t kLinkerStart = 128;  // the header area's sectors
inline constexpr std::size_t kSlot = 32;
inline constexpr std::size_t kFirstSlotName = 13;
inline constexpr std::size_t kContinuationName = 20;
inline constexpr std::size_t kMaxNameLength = WQX_NAME_LENGTH - 1;
inline constexpr std::uint8_t kRecordStart = 0x40;
inline constexpr std::uint8_t kOtherRecordStart = 0x80;  // read as a record, never written
inline constexpr std::uint8_t kContinuation = 0xE0;
inline constexpr char kHeaderText[] = "WQX FILE SYSTEM";

using Sector = std::array<std::uint8_t, kSector>;
using Bytes = std::vector<std::uint8_t>;

struct UnitChoice {
    std::uint32_t unit = 0;   // FileSaveUnit, sectors
    std::uint32_t width = 0;  // LinkWidth, bytes
};
// By capacity in sectors; capacities the table does not reach keep its last row.
UnitChoice FSChooseUnit(std::uint32_t capacity);

// The parameters a format writes; none when the data area would not hold one unit.
std::optional<FSParameters> PlanFormat(std::uint32_t capacity, std::uint32_t hex_sectors);

// Counted numbers: a length byte k and k bytes, most significant first.
std::size_t CountBytes(std::uint32_t value);
void PutCountedValue(std::span<std::uint8_t> header, std::uint32_t value, std::size_t offset);
// None when the count exceeds 4 or runs past the header.
std::optional<std::uint32_t> GetCountedValue(std::span<const std::uint8_t> header, std::size_t offset);

Sector BuildHeader(const FSParameters& p);
// The numbers of a header; none when a counted number is malformed or the link width
// is neither 2 nor 4.
std::optional<FSParameters> ParseHeader(std::span<const std::uint8_t, kSector> sector);
// Whether every region lies inside an area of `capacity` sectors, the link table holds
// an entry for every unit and the directory's unit exists.
bool ParametersFit(const FSParameters& p, std::uint32_t capacity);

// The layout's arithmetic on checked parameters.
struct Geometry {
    explicit Geometry(const FSParameters& p) : params(p) {}
    FSParameters params;

    std::uint32_t per_sector() const { return kSector / params.LinkWidth; }
    std::uint32_t data_start() const { return params.LinkerStart + params.LinkerBufSize; }
    // The units that can be allocated: those of the data area that have a link entry.
    std::uint32_t units() const;
    std::uint32_t unit_bytes() const { return params.FileSaveUnit * kSector; }
    std::uint32_t unit_sector(std::uint32_t unit) const { return data_start() + unit * params.FileSaveUnit; }
    // The first unit file data is allocated from.
    std::uint32_t first_file_unit() const;
    std::uint32_t end_mark() const { return params.LinkWidth == 2 ? 0xFFFFu : 0xFFFFFFFFu; }
    std::uint32_t units_for(std::uint32_t bytes) const;
};

// Link-table entries, little-endian, in a buffer of whole link-table sectors.
std::uint32_t GetLink(std::span<const std::uint8_t> table, std::uint32_t unit, std::uint32_t width);
void SetLink(std::span<std::uint8_t> table, std::uint32_t unit, std::uint32_t width, std::uint32_t value);

struct UnitRun;
using Runs = std::vector<UnitRun>;
// The runs of the chain from `first` in link-table bytes (which must hold an entry for
// every unit); false when the chain is broken (a free entry, a value outside the data
// area) or loops back on itself.
bool WalkChain(std::span<const std::uint8_t> table, const Geometry& g, std::uint32_t first, Runs& runs);

// A run of consecutive units, and where its bytes lie in a directory buffer.
struct UnitRun {
    std::uint32_t start = 0;
    std::uint32_t count = 0;
    bool dirty = false;
    std::size_t begin = 0;  // first byte in the directory buffer
    std::size_t end = 0;    // one past its last byte
};

// Appends `unit`: it extends the last run when it follows it directly.
void AddUnit(Runs& runs, std::uint32_t unit);
std::uint32_t RunSectors(const Runs& runs, std::uint32_t unit_sectors);
std::uint32_t UnitCount(const Runs& runs);
// The link values that make the runs one chain: each unit's next unit, the last one the
// end mark. With `free` every value is 0.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ChainLinks(const Runs& runs, std::uint32_t end_mark, bool free);

// Directory records.
std::size_t RecordSize(std::size_t name_length);
// The record's slots; empty for a name longer than kMaxNameLength. Kind 0 gives 0x40, 1
// gives 0x80.
Bytes BuildRecord(std::uint32_t size, std::string_view name, std::uint32_t first_unit, int kind);

struct Record {
    std::size_t offset = 0;  // in the directory buffer
    std::size_t bytes = 0;   // RecordSize
    std::string name;
    std::uint32_t first_unit = 0;
    std::uint32_t size = 0;
};
// Every record of a directory buffer in slot order; none when a record runs past the
// buffer or its continuation slots do not hold its name.
std::optional<std::vector<Record>> ParseDirectory(std::span<const std::uint8_t> directory, std::uint32_t width);
const Record* FindRecord(const std::vector<Record>& records, std::string_view name);

// The first stretch of free slots of at least `need` bytes inside one run; a stretch
// never continues from one run into the next.
std::optional<std::size_t> FindFreeStretch(std::span<const std::uint8_t> directory, const std::vector<Record>& records,
                                           const Runs& runs, std::size_t need);

// The list FSListFiles gives: name, TAB, decimal size and an unwritten separator per
// file. Writes into `out` (when not null) the items that fit entirely in `limit` and
// stops once the list passes it; returns the list's bytes.
std::size_t ListRecords(const std::vector<Record>& records, char* out, std::size_t limit);

}  // namespace wqx::reserved::fs
