// The flash information block and raw command blocks on the device of a drive letter.
#include <algorithm>
#include <array>
#include <cstring>

#include "access/config_blocks.h"
#include "access/disk_frame.h"
#include "access/transport.h"
#include "wqx/identity.h"

namespace wqx::identity {

namespace {

int SendRaw(char letter, int mode, const std::uint8_t* command_block, void* buffer, std::uint32_t length) {
    if (command_block == nullptr || (buffer == nullptr && length != 0)) return 0;
    access::DiskFrame frame(letter);
    if (!frame.opened()) return 0;
    CommandBlock cb{};
    std::memcpy(cb.bytes, command_block, sizeof cb.bytes);
    return access::SCSICommandProcess(&frame.record(), mode, cb, buffer, length);
}

}  // namespace

}  // namespace wqx::identity

extern "C" {

int GetFlashInfo(void* buffer, char letter, uint32_t size) {
    wqx::access::DiskFrame frame(letter);
    if (!frame.opened()) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (out != nullptr) std::memset(out, 0, size);
    // Read whole, handed out as far as the caller's size reaches.
    std::array<std::uint8_t, wqx::access::kBlockSize> block{};
    const int result = wqx::access::DoReadFlashInfo(frame.record(), block);
    if (out != nullptr) std::copy_n(block.begin(), std::min<std::size_t>(size, block.size()), out);
    return result;
}

int SendDiskCommandIn(void* buffer, uint32_t length, const uint8_t* command_block, char letter) {
    return wqx::identity::SendRaw(letter, wqx::access::kModeDataIn, command_block, buffer, length);
}

int SendDiskCommandOut(const void* buffer, uint32_t length, const uint8_t* command_block, char letter) {
    // Data-out: the buffer is only read.
    return wqx::identity::SendRaw(letter, wqx::access::kModeDataOut, command_block, const_cast<void*>(buffer), length);
}

}  // extern "C"
