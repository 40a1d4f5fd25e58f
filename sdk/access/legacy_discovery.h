// The legacy system family's side of discovery: the ASPI adapters and the
// plug-and-play registry that names their units' letters.
#pragma once

#include <cstdint>

#include "access/discovery.h"
#include "host/host.h"

namespace wqx::access {

// INQUIRY through the ASPI layer on adapter / target / LUN; hands the answer over
// from INQUIRY byte 5 on, as VolumeInquiry does.
int AspiInquiry(host::Handle module, std::uint8_t adapter, std::uint8_t target, std::uint8_t lun, InquiryTail& answer);

// Tells the operator that the ASPI library lacks its entry points.
void ReportAspiLibraryFailure();

// The adapter count of a loaded ASPI library; 0 (after the report) when it lacks
// GetASPI32SupportInfo.
int AspiAdapterCount(host::Handle module);

// The legacy half of the enumeration: one entry per unit of every adapter that answers
// as the controller, addressed by adapter, target and LUN, with the letter the registry
// names; at most the device table's size.
UnitList EnumerateLegacyUnits();

}  // namespace wqx::access
