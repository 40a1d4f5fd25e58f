// The command transport: one command block with a data phase, sent through the
// system's pass-through request on a volume handle or, on the legacy system family,
// through the ASPI layer. The two ways are two implementations of one Transport; the
// enumeration picks one and every open, lock and command goes through it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "access/aspi_request.h"
#include "access/discovery.h"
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

// Where one command goes: the volume handle of the pass-through, the library of the
// ASPI layer and the unit it addresses (none: the selected device-table entry, with
// `selected_lun`).
struct Route {
    host::Handle volume = host::kInvalidHandle;
    host::Handle aspi_library = 0;
    std::optional<AspiAddress> unit;
    std::uint32_t selected_lun = 0;
};

// What the pass-through notes in the diagnostics when a command fails.
enum class FailureNote { None, SystemError, WriteFailed };

// How one command travels.
struct TransferTerms {
    bool data_in = true;
    std::uint32_t timeout_seconds = 0;  // the pass-through's
    std::uint8_t lun = 0;               // the pass-through request's own LUN field
    bool buffered = false;              // the data travels inside the pass-through request
    std::uint8_t aspi_cdb_length = kAspiCdbLength;
    FailureNote note = FailureNote::None;
};

// What an open by drive letter found.
enum class LetterOpen { NotFound, Found, KeptOpen };

class Transport {
public:
    virtual ~Transport() = default;

    // The recognised units, in table order.
    virtual UnitList Enumerate() const = 0;
    // Fills an empty record for one enumerated unit; 0 when its transport cannot be had.
    virtual int OpenUnit(const DiskInfo& entry, DiskInfo& dinfo) const = 0;
    // Fills an empty record for the unit on `letter` (upper case).
    virtual LetterOpen OpenLetter(DiskInfo& dinfo, char letter) const = 0;
    virtual void Close(DiskInfo& dinfo) const = 0;

    // The transport's share of LockWQXDisk / UnLockWQXDisk, once the unit is held.
    virtual int Lock(DiskInfo& dinfo, int vistaFlag) const = 0;
    virtual int Unlock(DiskInfo& dinfo, int vistaFlag) const = 0;

    // True when `record` holds the handle this transport sends through.
    virtual bool IsOpen(const DiskInfo& record) const = 0;
    // Whether the direct sector request of the volume is available.
    virtual bool CarriesDirectRequests() const = 0;

    // Sends one command; true when the layer beneath completed it.
    virtual bool Send(const Route& route, const CommandBlock& cb, void* buffer, std::uint32_t length,
                      const TransferTerms& terms) const = 0;
};

// The transport the last enumeration or open chose.
const Transport& ActiveTransport();
// Chooses the transport for this system and returns it.
const Transport& ChooseTransport();

// Sends `cb` for the opened record: iMode 1 reads BufLength bytes into `buffer`,
// 2 writes them from it. 1 on success, 0 on failure, on a null record or another iMode.
int SCSICommandProcess(const DiskInfo* dinfo, int iMode, const CommandBlock& cb, void* buffer, std::uint32_t BufLength);

inline int SCSICommandProcess(const DiskInfo& dinfo, int iMode, const CommandBlock& cb, std::span<std::uint8_t> data) {
    return SCSICommandProcess(&dinfo, iMode, cb, data.data(), static_cast<std::uint32_t>(data.size()));
}

// The commands of a few higher layers, given a record's handles: on the legacy family
// they address the selected device-table entry.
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
