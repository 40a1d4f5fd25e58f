/*
 * Moves the WPRO block between the device and a caller's buffer, choosing commands and lengths by
 * controller family. DoReadWPRO and DoWriteWPRO use the family's own layout, and the working-copy
 * pair wraps them so that edits happen in the first sector. The family is looked up anew in each
 * call, so reading, editing and writing one block must happen while the same controller is the
 * current one.
 */
#include "security/wpro_block.h"

#include <algorithm>

#include "access/access_state.h"
#include "access/block_commands.h"
#include "access/command_block.h"
#include "access/config_blocks.h"
#include "access/query_transport.h"
#include "access/transport.h"

namespace wqx::security {

namespace {

// One past the last sector written: the loop fills sectors 1, 2 and 3, bytes 512 to 2047.
constexpr std::size_t kCid9to15Sectors = 4;

// Family 9-15 keeps the block in sector 1 of its CID image; sectors 2 and 3 carry
// copies that the controller expects to match.
int WriteWproIntoCid(DiskInfo& dinfo, std::span<const std::uint8_t> block) {
    std::array<std::uint8_t, access::kCidBufferSize> cid{};
    // The write sends the whole image, so sector 0 must first be fetched to survive it; when this
    // read fails nothing is written.
    if (access::DoReadCID(dinfo, cid) == 0) return 0;
    for (std::size_t sector = 1; sector < kCid9to15Sectors; ++sector)
        std::copy(block.begin(), block.end(), cid.begin() + static_cast<std::ptrdiff_t>(sector * wpro::kBlockSize));
    const int result = access::DoWriteCID(dinfo, cid);
    WipeBytes(cid);
    return result;
}

// `from` and `to` count sectors, not bytes: sector 1 starts at byte 512. The buffer must hold
// both.
void CopySector(std::span<std::uint8_t> buffer, std::size_t from, std::size_t to) {
    const auto source = buffer.subspan(from * wpro::kBlockSize, wpro::kBlockSize);
    std::copy(source.begin(), source.end(), buffer.begin() + static_cast<std::ptrdiff_t>(to * wpro::kBlockSize));
}

}  // namespace

WproFamily CurrentWproFamily() {
    const int code = access::ControllerFamilyCode();
    if (access::IsFamily16to18(code)) return WproFamily::Family16to18;
    if (access::IsFamily9to15(code)) return WproFamily::Family9to15;
    return WproFamily::Older;
}

std::size_t WproReadLength(WproFamily family) {
    switch (family) {
    case WproFamily::Family16to18:
        return 2 * wpro::kBlockSize;
    case WproFamily::Family9to15:
        return access::kCidBufferSize;
    case WproFamily::Older:
        break;
    }
    return wpro::kBlockSize;
}

std::size_t WproWriteLength(WproFamily family) {
    // Family 9-15 reads 2,048 bytes but takes only 512 here, because WriteWproIntoCid builds the
    // rest of the image itself.
    return family == WproFamily::Family16to18 ? 2 * wpro::kBlockSize : wpro::kBlockSize;
}

int DoReadWPRO(DiskInfo& dinfo, std::span<std::uint8_t> buffer) {
    const std::size_t length = WproReadLength(CurrentWproFamily());
    if (buffer.size() < length) return 0;
    const auto answer = buffer.first(length);
    // Clearing first makes bytes the answer does not fill read as 0 instead of as an earlier
    // block.
    std::fill(answer.begin(), answer.end(), 0);
    return access::ReadWproImage(access::PortOf(dinfo), answer);
}

int DoWriteWPRO(DiskInfo& dinfo, std::span<std::uint8_t> buffer) {
    const WproFamily family = CurrentWproFamily();
    const std::size_t length = WproWriteLength(family);
    if (buffer.size() < length) return 0;
    switch (family) {
    case WproFamily::Family16to18:
        return access::WriteWproImage(access::PortOf(dinfo), buffer.first(length));
    case WproFamily::Family9to15:
        return WriteWproIntoCid(dinfo, buffer.first(length));
    case WproFamily::Older:
        break;
    }
    const CommandBlock cb = access::WproWriteCommand(static_cast<std::uint32_t>(length));
    return access::SCSICommandProcess(dinfo, access::kModeDataOut, cb, buffer.first(length));
}

int ReadWproWorkingCopy(DiskInfo& dinfo, std::span<std::uint8_t, kWproBufferSize> buffer) {
    if (DoReadWPRO(dinfo, buffer) == 0) return 0;
    // The other families already deliver the block in the first sector.
    if (CurrentWproFamily() == WproFamily::Family16to18) CopySector(buffer, 1, 0);
    return 1;
}

int WriteWproWorkingCopy(DiskInfo& dinfo, std::span<std::uint8_t, kWproBufferSize> buffer) {
    // Edits sit in the first sector but the controller's block is the second; without this copy
    // the old block would go back.
    if (CurrentWproFamily() == WproFamily::Family16to18) CopySector(buffer, 0, 1);
    return DoWriteWPRO(dinfo, buffer);
}

WproBuffer::~WproBuffer() { WipeBytes(bytes_); }

void WproBuffer::clear() { WipeBytes(bytes_); }

void WipeBytes(std::span<std::uint8_t> bytes) {
    // Plain stores to a buffer about to be destroyed may be dropped as dead; volatile ones must be
    // carried out.
    volatile std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
}

}  // namespace wqx::security
