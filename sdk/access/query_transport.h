// The query transport of the configuration-block commands: the pass-through request
// with a 300-second time-out, or the ASPI request on the legacy family.
#pragma once

#include <cstdint>
#include <span>

#include "access/transport.h"
#include "host/host.h"
#include "wqx/types.h"

namespace wqx::access {

inline constexpr std::uint32_t kQueryTimeout = 300;

// Where a query goes: the record's volume, or on the legacy family its ASPI library
// and the record's own adapter, target and LUN.
struct QueryPort {
    const Transport* transport = nullptr;  // none: the query is not sent
    host::Handle hDisk = host::kInvalidHandle;
    host::Handle hAspiLibrary = 0;
    std::uint8_t adapter = 0;
    std::uint8_t target = 0;
    std::uint8_t lun = 0;
};

QueryPort PortOf(const DiskInfo& dinfo);

bool QueryRead(const QueryPort& port, const CommandBlock& cb, std::span<std::uint8_t> data);
bool QueryWrite(const QueryPort& port, const CommandBlock& cb, std::span<const std::uint8_t> data,
                std::uint32_t lun = 0);

}  // namespace wqx::access
