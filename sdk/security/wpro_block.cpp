#include "security/wpro_block.h"

#include <algorithm>

#include "access/block_commands.h"
#include "access/command_block.h"
#include "access/config_blocks.h"
#include "access/family_table.h"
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

bool BlockInSecondSector() { return access::CurrentFamily().wpro_site == access::WproSite::SecondOfTwo; }

}  // namespace

int DoReadWPRO(DiskInfo& dinfo, std::span<std::uint8_t> buffer) {
    const std::size_t length = access::CurrentFamily().wpro_read_length;
    if (buffer.size() < length) return 0;
    const auto answer = buffer.first(length);
    std::fill(answer.begin(), answer.end(), 0);
    return access::ReadWproImage(access::PortOf(dinfo), answer);
}

int DoWriteWPRO(DiskInfo& dinfo, std::span<std::uint8_t> buffer) {
    const access::ControllerFamily& family = access::CurrentFamily();
    const std::size_t length = family.wpro_write_length;
    if (buffer.size() < length) return 0;
    switch (family.wpro_site) {
    case access::WproSite::SecondOfTwo:
        return access::WriteWproImage(access::PortOf(dinfo), buffer.first(length));
    case access::WproSite::CidSector:
        return WriteWproIntoCid(dinfo, buffer.first(length));
    case access::WproSite::OwnSector:
        break;
    }
    const CommandBlock cb = access::WproWriteCommand(static_cast<std::uint32_t>(length));
    return access::SCSICommandProcess(dinfo, access::kModeDataOut, cb, buffer.first(length));
}

int ReadWproWorkingCopy(DiskInfo& dinfo, std::span<std::uint8_t, kWproBufferSize> buffer) {
    if (DoReadWPRO(dinfo, buffer) == 0) return 0;
    if (BlockInSecondSector()) CopySector(buffer, 1, 0);
    return 1;
}

int WriteWproWorkingCopy(DiskInfo& dinfo, std::span<std::uint8_t, kWproBufferSize> buffer) {
    if (BlockInSecondSector()) CopySector(buffer, 0, 1);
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
