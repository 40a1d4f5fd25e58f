// Recognising the controller's units, enumerating them and opening a record for one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/host.h"
#include "wqx/types.h"

namespace wqx {

inline constexpr char kFirstLetter = 'D';
inline constexpr int kLetterCount = 20;          // 'D' to 'W'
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

// Fills DeviceTable with the recognised units; returns their number.
int EnumerateWQXDisks();

// Opens a record for the unit on `letter` when it belongs to the controller and passes
// the identity filters (an empty filter accepts any text).
int OpenSpecificWQXDisk(DiskInfo& dinfo, char letter, const char* vendor_filter, const char* product_filter);
// The same with the library's filters, as every entry point opens its drive.
int OpenSpecificWQXDisk(DiskInfo& dinfo, char letter);
// Opens the index-th recognised unit (no filter).
int OpenWQXDiskByIndex(int index, DiskInfo& dinfo);
int CloseWQXDisk(DiskInfo& dinfo);

}  // namespace wqx
