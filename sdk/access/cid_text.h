// The USB identity kept in the CID block: string descriptors and device descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "wqx/types.h"

namespace wqx::access {

// Offsets of the string descriptors on the older controllers; the newer ones keep them
// 32 bytes further on.
inline constexpr std::size_t kVendorDescriptor = 22;
inline constexpr std::size_t kProductDescriptor = 84;
inline constexpr std::size_t kSerialDescriptor = 146;
inline constexpr std::size_t kNewerDescriptorShift = 32;

inline constexpr std::size_t kMaxNameChars = 63;  // vendor and product texts
inline constexpr std::size_t kMaxGroupSerialChars = 20;

// The text of the string descriptor at `offset`: byte 0 its length L in bytes, then
// (L - 2) / 2 UTF-16 characters of which the low bytes are taken, at most `max_chars`.
std::string DecodeDescriptorText(std::span<const std::uint8_t> block, std::size_t offset, std::size_t max_chars);

struct UnitIdentity {
    std::string vendor;
    std::string product;
    std::string serial;
};

// The descriptor shift of a locked record: 32 on the newer controllers.
std::size_t DescriptorShift(const DiskInfo& dinfo);

UnitIdentity DecodeUnitIdentity(std::span<const std::uint8_t> cid, std::size_t shift);

// Reads the CID block of a locked record and decodes its texts; false when the read fails.
bool ReadUnitIdentity(DiskInfo& dinfo, UnitIdentity& identity, std::span<std::uint8_t> cid);

// Whether the texts pass the filters; an empty filter accepts any text.
bool FiltersAccept(const UnitIdentity& identity, const std::string& vendor_filter, const std::string& product_filter);

struct UsbIds {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
};

// The ids of the device descriptor: the first 16-byte slot of 0, 16, ... 112 that begins
// 0x12 0x01, else the slot at 0.
UsbIds FindUsbIds(std::span<const std::uint8_t> cid);

}  // namespace wqx::access
