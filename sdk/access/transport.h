// The command transport: one 16-byte command block with a data phase, sent through the
// system's pass-through request on a volume handle or, on the legacy system family,
// through the ASPI layer.
#pragma once

#include <cstdint>
#include <span>

#include "host/host.h"
#include "wqx/types.h"

namespace wqx::access {

inline constexpr int kModeDataIn = 1;
inline constexpr int kModeDataOut = 2;

// Pass-through time-outs in seconds.
inline constexpr std::uint32_t kReadTimeout = 5;
inline constexpr std::uint32_t kReadLunTimeout = 2;
inline constexpr std::uint32_t kWriteTimeout = 300;
inline constexpr std::uint32_t kCapacityTimeout = 2;

// Sends `cb` for the opened record: iMode 1 reads BufLength bytes into `buffer`,
// 2 writes them from it. 1 on success, 0 on failure, on a null record or another iMode.
int SCSICommandProcess(const DiskInfo* dinfo, int iMode, const CommandBlock& cb, void* buffer, std::uint32_t BufLength);

inline int SCSICommandProcess(const DiskInfo& dinfo, int iMode, const CommandBlock& cb, std::span<std::uint8_t> data) {
    return SCSICommandProcess(&dinfo, iMode, cb, data.data(), static_cast<std::uint32_t>(data.size()));
}

// The transports beneath it, called directly by a few higher layers with a record's fields.
int SCSICommandRead(host::Handle hDisk, host::Handle hAspiLibrary, const CommandBlock& cb, void* buffer,
                    std::uint32_t length);
int SCSICommandReadLun(host::Handle hDisk, host::Handle hAspiLibrary, const CommandBlock& cb, void* buffer,
                       std::uint32_t length, std::uint32_t lun);
int SCSICommandWrite(host::Handle hDisk, host::Handle hAspiLibrary, const CommandBlock& cb, const void* buffer,
                     std::uint32_t length);

// READ CAPACITY(10): the unit's last logical block address, 0 when the request fails.
// On the legacy family the request goes to adapter, target and `lun`.
std::uint32_t ReadCapacity(host::Handle hAspiLibrary, std::uint8_t adapter, std::uint8_t target, host::Handle hDisk,
                           std::uint32_t lun);

}  // namespace wqx::access
