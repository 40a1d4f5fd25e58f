/*
 * Takes the serial number out of a device's CID block and returns it as narrow or 16-bit text. One
 * entry point opens a drive letter itself, the others use the caller's record; all of them read
 * and decode through the same two functions.
 */
#include "identity/serial_number.h"

#include <array>
#include <cstring>

#include "access/cid_text.h"
#include "access/config_blocks.h"
#include "access/disk_frame.h"
#include "wqx/identity.h"

namespace wqx::identity {

void DecodeSerialNumber(std::span<const std::uint8_t> cid, std::size_t shift, char* out) {
    const std::size_t at = access::kSerialDescriptor + shift;
    if (at >= cid.size()) return;
    const int length = cid[at];
    // The length byte counts its two header bytes and two bytes per character: 26 gives 12. Below
    // 4 nothing is written to out, not even a terminator, so the caller must clear it first.
    int chars = (length - 2) / 2;
    if (chars > kMaxSerialTextChars) chars = kMaxSerialTextChars;
    for (int i = 0; i < chars; ++i) {
        const std::size_t from = at + 2 + 2 * static_cast<std::size_t>(i);
        out[i] = from < cid.size() ? static_cast<char>(cid[from]) : 0;
        out[i + 1] = 0;
    }
}

int ReadSerialNumber(DiskInfo& dinfo, char* buffer) {
    std::array<std::uint8_t, access::kCidBufferSize> cid{};
    const int result = access::DoReadCID(dinfo, cid);
    const auto shift = static_cast<std::size_t>(dinfo.SerialDescOffset > 0 ? dinfo.SerialDescOffset : 0);
    if (buffer != nullptr) DecodeSerialNumber(cid, shift, buffer);
    return result;
}

}  // namespace wqx::identity

extern "C" {

int GetSerialNumber(char* buffer, char letter) {
    wqx::access::DiskFrame frame(letter);
    if (!frame.opened()) return 0;
    if (buffer != nullptr) std::memset(buffer, 0, 4);
    return wqx::identity::ReadSerialNumber(frame.record(), buffer);
}

int ReadSerialNumber(DiskInfo* record, char* buffer) {
    return record != nullptr ? wqx::identity::ReadSerialNumber(*record, buffer) : 0;
}

// Fills the array *text already points to; it needs room for the characters and a closing zero.
int FormatSerialNumber(DiskInfo* record, uint16_t** text) {
    if (record == nullptr) return 0;
    char serial[64] = {};
    const int result = wqx::identity::ReadSerialNumber(*record, serial);
    if (result == 0 || text == nullptr || *text == nullptr) return result;
    std::size_t i = 0;
    // The cast prevents sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (; serial[i] != 0; ++i) (*text)[i] = static_cast<unsigned char>(serial[i]);
    (*text)[i] = 0;
    return result;
}

}  // extern "C"
