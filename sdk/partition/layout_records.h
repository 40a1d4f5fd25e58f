// The configuration blocks a partition operation reads, and what they say about the
// current layout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "access/config_blocks.h"
#include "partition/mode_plan.h"
#include "security/wpro_block.h"
#include "wqx/types.h"

namespace wqx::partition {

struct LayoutRecords {
    std::array<std::uint8_t, access::kCidBufferSize> cid{};
    // The block in bytes 0-511 on every family (family 16-18: its second sector copied
    // over the first).
    security::WproBuffer wpro;
    std::array<std::uint8_t, access::kBlockSize> par{};
    std::array<std::uint8_t, access::kBlockSize> flash{};
    bool flash_read = false;

    std::uint8_t* block() { return wpro.block().data(); }
};

// CID, WPRO and PAR (false when one of them cannot be read), then, with `with_flash`,
// the flash information block, whose failure only leaves it zero.
bool ReadLayoutRecords(DiskInfo& dinfo, LayoutRecords& records, bool with_flash = true);
// The flash information block; false (and zeros) when it cannot be read.
bool ReadFlashInfo(DiskInfo& dinfo, LayoutRecords& records);

// The record's generation, as its lock found it.
Generation RecordGeneration(const DiskInfo& dinfo);

// The user area's sectors, from the field the controller keeps it in.
std::uint32_t TotalCapacity(const DiskInfo& dinfo, const LayoutRecords& records);

// Family 16-18 keeps the LUN configuration in the block (504-510) and no block in its
// CID: put both into `cid` where the other families have them, so one reading serves all.
void AlignFamily16to18(std::array<std::uint8_t, access::kCidBufferSize>& cid, const std::uint8_t* block);

struct ModeReading {
    int mode = 0;
    std::uint32_t total = 0;
    std::uint32_t public_size = 0;
    std::uint32_t security_size = 0;
    std::uint32_t independent_size = 0;
    std::uint32_t reserved_size = 0;
    std::uint8_t write_protect = 0;
};

// The mode and sizes the records describe (they are read, not changed). Inconsistent
// records give wrapped differences, as the device's own fields do.
ModeReading ReadModeFrom(const DiskInfo& dinfo, LayoutRecords& records);

// The records with the flash information block, and the layout they describe; none
// when one of the four blocks cannot be read.
std::optional<ModeReading> ReadLayout(DiskInfo& dinfo, LayoutRecords& records);

// GetDiskCurrentMode on a letter; all zero when the unit cannot be opened or read.
ModeReading CurrentMode(char letter);

}  // namespace wqx::partition
