// The direct sector path: READ(10) / WRITE(10) in the host's direct pass-through
// request, beside the command transport, in single requests and in 64 KiB pieces.
#pragma once

#include <cstdint>

#include "wqx/types.h"

namespace wqx::identity {

inline constexpr std::uint32_t kDirectTimeout = 300;        // seconds
inline constexpr std::uint32_t kDirectPieceSectors = 128;   // one request of a run: 64 KiB
inline constexpr std::uint32_t kDirectMaxSectors = 0xFFFF;  // the 16-bit count of READ(10) / WRITE(10)

// One request; false when the record has no volume, on the legacy family, for a byte
// count that is not whole sectors or too long for the block, or when the unit refused it.
bool DirectTransfer(const DiskInfo& dinfo, std::uint32_t first_sector, void* buffer, std::uint32_t bytes,
                    std::uint8_t opcode, std::uint8_t lun, bool data_in);

// A run of whole sectors in pieces; a write stops at the first failing piece, a read
// sends every piece. True when every piece succeeded; false for 0 bytes.
bool DirectWriteRun(const DiskInfo& dinfo, std::uint32_t first_sector, const void* buffer, std::uint32_t bytes,
                    std::uint8_t opcode, std::uint8_t lun);
bool DirectReadRun(const DiskInfo& dinfo, std::uint32_t first_sector, void* buffer, std::uint32_t bytes,
                   std::uint8_t opcode, std::uint8_t lun);

}  // namespace wqx::identity
