#include "access/cid_text.h"

#include "access/config_blocks.h"
#include "access/family_table.h"
#include "common/byte_order.h"

namespace wqx::access {

std::string DecodeDescriptorText(std::span<const std::uint8_t> block, std::size_t offset, std::size_t max_chars) {
    std::string text;
    if (offset >= block.size()) return text;
    const int length = block[offset];
    // Signed on purpose of the small lengths: 0 gives -1 and the loop does not run, while 18 gives
    // 8 characters.
    const int chars = (length - 2) / 2;
    for (int i = 0; i < chars && text.size() < max_chars; ++i) {
        const std::size_t at = offset + 2 + 2 * static_cast<std::size_t>(i);
        // A length byte that points past the block cuts the text at the block's end.
        if (at >= block.size()) break;
        text.push_back(static_cast<char>(block[at]));
    }
    // The texts are zero-terminated: a zero character ends them.
    return text.substr(0, text.find('\0'));
}

std::size_t DescriptorShift(const DiskInfo& dinfo) {
    // Outside a model check (keep-handle mode) the family of the last check stands in.
    const bool newer = IsNewerRecord(dinfo) || CurrentFamily().newer;
    return newer ? kNewerDescriptorShift : 0;
}

UnitIdentity DecodeUnitIdentity(std::span<const std::uint8_t> cid, std::size_t shift) {
    return UnitIdentity{DecodeDescriptorText(cid, shift + kVendorDescriptor, kMaxNameChars),
                        DecodeDescriptorText(cid, shift + kProductDescriptor, kMaxNameChars),
                        DecodeDescriptorText(cid, shift + kSerialDescriptor, kMaxGroupSerialChars)};
}

bool ReadUnitIdentity(DiskInfo& dinfo, UnitIdentity& identity, std::span<std::uint8_t> cid) {
    std::fill(cid.begin(), cid.end(), 0);
    if (DoReadCID(dinfo, cid) == 0) return false;
    identity = DecodeUnitIdentity(cid, DescriptorShift(dinfo));
    return true;
}

// The comparison is exact and case-sensitive, and both filters must pass.
bool FiltersAccept(const UnitIdentity& identity, const std::string& vendor_filter, const std::string& product_filter) {
    return (vendor_filter.empty() || vendor_filter == identity.vendor) &&
           (product_filter.empty() || product_filter == identity.product);
}

UsbIds FindUsbIds(std::span<const std::uint8_t> cid) {
    constexpr std::size_t kSlot = 16, kSlots = 8;
    std::size_t found = 0;
    for (std::size_t slot = 0; slot < kSlots && (slot + 1) * kSlot <= cid.size(); ++slot) {
        if (cid[slot * kSlot] == 0x12 && cid[slot * kSlot + 1] == 0x01) {
            found = slot * kSlot;
            break;
        }
    }
    // The ids end at byte 11 of the slot; a block too short for them gives zero ids. A match in
    // slot 2 sets found to 32, so the ids are read at 40 and 42.
    if (found + 12 > cid.size()) return {};
    auto le16 = [&](std::size_t at) { return common::LoadLe16(cid.data() + at); };
    return UsbIds{le16(found + 8), le16(found + 10)};
}

}  // namespace wqx::access
