// The zone file table on a device: loading and writing the table, the initialisation,
// moving runs of sectors and compacting, and file data in and out of a run. On a record
// the caller opened and locked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "host/host.h"
#include "reserved/hidden_sectors.h"
#include "reserved/host_file.h"
#include "reserved/zone_table.h"
#include "wqx/types.h"

namespace wqx::reserved::zone {

struct Zone {
    std::uint32_t capacity = 0;
    Header header;
    Bytes table;  // the whole table area
    Table parsed;
};

enum class LoadResult { Loaded, NoReservedArea, Failed };

// Capacity, header and table area; Failed when a read fails or the header or the table
// is not a sane layout inside the area.
LoadResult LoadZone(DiskInfo& dinfo, Zone& zone);

// Writes a zone header and an empty table over sectors 0-15. 0 when the device has no
// reserved area (or one too small for the table) or the write fails.
int InitZone(DiskInfo& dinfo, std::uint32_t tail);

// The whole table area back to the device, in pieces of at most 128 sectors.
bool WriteTable(const DiskInfo& dinfo, const Zone& zone);

// Copies sectors first..last down to `to`, piece by piece in ascending order. When a
// piece fails, the pieces already copied are copied back, so that the run is whole at
// its old place again (false either way).
bool MoveRun(const DiskInfo& dinfo, std::uint32_t first, std::uint32_t last, std::uint32_t to);

// Closes the gaps between files: each file is moved, then its entry rewritten and the
// table written, one file at a time, so that a failure leaves a table that says where
// every file is. On success the zone holds the new table.
bool Compact(const DiskInfo& dinfo, Zone& zone);

// `size` bytes of the host file into the sectors from `first` (the last sector padded
// with zeros; an empty file writes one zero sector). Progress 0, then i * 10 / pieces
// after piece i, then 10.
bool WriteRunFromFile(const DiskInfo& dinfo, reserved::HostFile& file, std::uint32_t size, std::uint32_t first,
                      host::Window window);

// Reads sectors first..last piece by piece (at most 128 sectors each) and hands each
// piece to `take` with its index; false when a read fails or `take` refuses.
using PieceSink = std::function<bool(std::uint32_t k, std::span<const std::uint8_t> piece)>;
bool ReadRun(const DiskInfo& dinfo, std::uint32_t first, std::uint32_t last, const PieceSink& take);

}  // namespace wqx::reserved::zone
