// Recognising the controller's units, enumerating them and opening a record for one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/host.h"
#include "wqx/types.h"

namespace wqx::access {

inline constexpr char kFirstLetter = 'D';
inline constexpr int kLetterCount = 20;  // 'D' to 'W'
inline constexpr std::size_t kInquiryLength = 36;

// 1 on the legacy system family (OS major version 4).
int IsAspiSystem();

// INQUIRY answers as the discovery hands them over: from INQUIRY byte 5 on, so that
// byte 0 is INQUIRY byte 5 and byte 3 the vendor identification.
using InquiryTail = std::array<std::uint8_t, kInquiryLength>;

// Whether the answer carries one of the controller's signatures. The lower-case one
// also sets the controller family code to 3.
bool IsWQXInquiry(const InquiryTail& answer);

// The standard INQUIRY on the volume of `letter`; 0 when it cannot be opened or the
// request fails.
int VolumeInquiry(char letter, InquiryTail& answer);

// One enumeration's units in table order: on the current family their letters, on the
// legacy family also their ASPI adapter, target and LUN.
using UnitList = std::vector<DiskInfo>;

// Enumerates the recognised units, puts them into DeviceTable entries 0 to n - 1 (the
// entries beyond keep what they held) and returns them. A listing works from one such
// list, so a unit plugged or unplugged meanwhile cannot shift the others.
UnitList EnumerateUnits();
// Fills DeviceTable with the recognised units; returns their number.
int EnumerateWQXDisks();
// Opens a record for one unit of an enumeration without asking the devices again; the
// record then addresses that unit alone. Pair it with CloseWQXDisk.
int OpenEnumeratedUnit(const DiskInfo& entry, DiskInfo& dinfo);

// Opens a record for the unit on `letter` when it belongs to the controller and passes
// the identity filters (an empty filter accepts any text).
int OpenSpecificWQXDisk(DiskInfo& dinfo, char letter, const char* vendor_filter, const char* product_filter);
// The same with the library's filters, as every entry point opens its drive.
int OpenSpecificWQXDisk(DiskInfo& dinfo, char letter);
// Opens the index-th recognised unit (no filter).
int OpenWQXDiskByIndex(int index, DiskInfo& dinfo);
int CloseWQXDisk(DiskInfo& dinfo);

}  // namespace wqx::access
