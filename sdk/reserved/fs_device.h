// The hidden file system on a device: its parameters, the format, the link table, unit
// chains and the directory. On a record the caller opened and locked. The volume
// utilities format through Format and find the hex area through HexArea.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "reserved/fs_layout.h"
#include "wqx/types.h"

namespace wqx::reserved::fs {

// The parameters of the header in sector 0; none when the device has no reserved area,
// the sector cannot be read or its numbers do not describe regions inside the area.
std::optional<FSParameters> GetParameters(DiskInfo& dinfo);

// Writes an empty file system: header area, link table with the directory's unit 0 as
// a one-unit chain, the directory's first unit and the hex area cleared. 0 with nothing
// written when there is no reserved area or the data area would not hold one unit; the
// first failed write stops it with 0.
int Format(DiskInfo& dinfo, std::uint32_t hex_sectors);

// The hex area's first and last sectors, (0, 0) when it is empty; false without
// parameters.
bool HexArea(DiskInfo& dinfo, std::uint32_t& first, std::uint32_t& last);

// The whole link table in memory; `flush` writes back the sectors changed since the
// last flush.
class LinkTable {
public:
    explicit LinkTable(const Geometry& g) : g_(g) {}
    bool load(const DiskInfo& dinfo);
    std::uint32_t get(std::uint32_t unit) const { return GetLink(bytes_, unit, g_.params.LinkWidth); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    void set(std::uint32_t unit, std::uint32_t value);
    void link(const Runs& runs, bool free);
    bool flush(const DiskInfo& dinfo);

private:
    Geometry g_;
    Bytes bytes_;
    std::uint32_t dirty_first_ = UINT32_MAX;
    std::uint32_t dirty_last_ = 0;
};

// WalkChain over the loaded table.
bool ReadChain(const LinkTable& table, const Geometry& g, std::uint32_t first, Runs& runs);
// Appends the lowest `count` free units (from the first file unit when
// `from_data_start`), leaving out `taken`; false when there are not enough. Nothing is
// written.
bool AllocUnits(const LinkTable& table, const Geometry& g, std::uint32_t count, Runs& runs,
                const std::vector<std::uint32_t>& taken, bool from_data_start);
std::vector<std::uint32_t> UnitsOf(const Runs& runs);

struct Directory {
    Runs runs;
    Bytes bytes;
    std::vector<Record> records;

    // Sets every run's byte range from the run order.
    void lay_out(std::uint32_t unit_bytes);
    // Copies `record` in at `offset` (zeros when empty) and marks the runs it touches.
    void put(std::size_t offset, const Bytes& record, std::size_t length);
};

bool ReadDirectory(const DiskInfo& dinfo, const Geometry& g, const LinkTable& table, Directory& dir);
bool WriteDirtyRuns(const DiskInfo& dinfo, const Geometry& g, Directory& dir);
bool ClearUnit(const DiskInfo& dinfo, const Geometry& g, std::uint32_t unit);

}  // namespace wqx::reserved::fs
