// The USB strings and the serial number of the CID block, read and rewritten on a
// record the caller opened and locked.
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "access/cid_text.h"
#include "access/command_block.h"
#include "access/config_blocks.h"
#include "access/transport.h"
#include "identity/open_record.h"
#include "wqx/identity.h"

namespace wqx::identity {

namespace {

constexpr std::uint8_t kStringDescriptorType = 3;
constexpr std::size_t kDescriptorTextChars = WQX_DESCRIPTOR_TEXT_BUFFER - 1;

// The descriptors sit at the older offsets or 32 bytes on, where the record's
// controller keeps them: the fixed offsets alone would read a newer controller's block
// between its descriptors and write over them.
std::size_t At(const DiskInfo& dinfo, std::size_t offset) { return offset + access::DescriptorShift(dinfo); }

void CopyText(std::span<const std::uint8_t> cid, std::size_t at, char* out) {
    if (out == nullptr) return;
    const std::string text = access::DecodeDescriptorText(cid, at, kDescriptorTextChars);
    std::memcpy(out, text.c_str(), text.size() + 1);
}

// Length byte and the characters' low bytes; the type byte and the high bytes stay.
void PutText(std::span<std::uint8_t> cid, std::size_t at, std::string_view text) {
    cid[at] = static_cast<std::uint8_t>(2 * text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) cid[at + 2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
}

bool StartsWithDeviceDescriptor(std::span<const std::uint8_t> cid) { return cid[0] == 0x12 && cid[1] == 0x01; }

// The first CID sector with the serial descriptor's own commands (those of the older
// controllers).
CommandBlock SerialSectorRead() { return access::VendorCommand(access::kOpVendorRead, 0x02, 1); }
CommandBlock SerialSectorWrite() {
    CommandBlock cb = access::VendorCommand(access::kOpVendorWrite, 0x03, 1);
    cb.bytes[8] = 0x20;
    return cb;
}

}  // namespace

}  // namespace wqx::identity

extern "C" {

int ReadUsbStrings(DiskInfo* record, char* manufacturer, char* product) {
    using namespace wqx::identity;
    if (!IsOpenRecord(record)) return 0;
    std::array<std::uint8_t, wqx::access::kCidBufferSize> cid{};
    if (wqx::access::DoReadCID(*record, cid) == 0) return 0;
    if (cid[At(*record, wqx::access::kVendorDescriptor) + 1] != kStringDescriptorType) return 0;
    CopyText(cid, At(*record, wqx::access::kVendorDescriptor), manufacturer);
    CopyText(cid, At(*record, wqx::access::kProductDescriptor), product);
    return 1;
}

int WriteUsbStrings(DiskInfo* record, const char* manufacturer, const char* product) {
    using namespace wqx::identity;
    if (!IsOpenRecord(record) || manufacturer == nullptr || product == nullptr) return 0;
    const std::string_view vendor(manufacturer), name(product);
    if (vendor.size() > WQX_USB_STRING_MAX || name.size() > WQX_USB_STRING_MAX) return 0;
    std::array<std::uint8_t, wqx::access::kCidBufferSize> cid{};
    if (wqx::access::DoReadCID(*record, cid) == 0 || !StartsWithDeviceDescriptor(cid)) return 0;
    PutText(cid, At(*record, wqx::access::kVendorDescriptor), vendor);
    PutText(cid, At(*record, wqx::access::kProductDescriptor), name);
    return wqx::access::DoWriteCID(*record, cid);
}

int WriteSerialNumber(DiskInfo* record, const char* text, int length) {
    using namespace wqx::identity;
    if (!IsOpenRecord(record) || length < 0 || length > WQX_SERIAL_TEXT_MAX) return 0;
    if (text == nullptr && length > 0) return 0;
    std::array<std::uint8_t, wqx::access::kBlockSize> sector{};
    if (wqx::access::SCSICommandProcess(*record, wqx::access::kModeDataIn, SerialSectorRead(), sector) == 0) return 0;
    const std::size_t at = At(*record, wqx::access::kSerialDescriptor);
    sector[at] = static_cast<std::uint8_t>(2 * length + 2);
    sector[at + 1] = kStringDescriptorType;
    for (std::size_t i = 0; i < static_cast<std::size_t>(length); ++i) {
        sector[at + 2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
        sector[at + 3 + 2 * i] = 0;
    }
    return wqx::access::SCSICommandProcess(*record, wqx::access::kModeDataOut, SerialSectorWrite(), sector);
}

}  // extern "C"
