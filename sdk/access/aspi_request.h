// The ASPI request of the legacy system family: one SRB_ExecSCSICmd per command,
// completed through an event.
#pragma once

#include <cstdint>
#include <optional>

#include "host/host.h"
#include "wqx/types.h"

namespace wqx::access {

inline constexpr std::uint32_t kAspiWaitMs = 100000;
inline constexpr std::uint8_t kAspiSenseLength = 14;
inline constexpr std::uint8_t kAspiCdbLength = 12;  // the controller's commands fit in 12 bytes
inline constexpr char kAspiLibraryName[] = "wnaspi32.dll";
inline constexpr char kAspiSendEntry[] = "SendASPI32Command";
inline constexpr char kAspiSupportEntry[] = "GetASPI32SupportInfo";

struct AspiAddress {
    std::uint8_t adapter = 0;
    std::uint8_t target = 0;
    std::uint8_t lun = 0;
};

// The address of the selected device-table entry with `lun`; none when the selection
// lies outside the table. Only the transports called with a record's fields use it.
std::optional<AspiAddress> SelectedAspiAddress(std::uint32_t lun);

// The unit a legacy-family record was opened for.
AspiAddress RecordAspiAddress(const DiskInfo& dinfo);

// Submits one request and waits for it. True only when the adapter layer completed it:
// a request that ends in error or never completes is a failure.
bool SendAspiRequest(host::Handle module, const AspiAddress& address, bool data_in, std::uint8_t cdb_length,
                     const CommandBlock& cb, void* buffer, std::uint32_t length);

}  // namespace wqx::access
