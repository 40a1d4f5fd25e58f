// The CID block and the WPRO image, per controller family.
#include <algorithm>
#include <array>
#include <vector>

#include "access/block_commands.h"
#include "access/block_io.h"
#include "access/command_block.h"
#include "access/config_blocks.h"
#include "access/family_table.h"
#include "access/transport.h"

namespace wqx::access {

namespace {

constexpr std::size_t kCid16Length = 1024;
constexpr std::uint8_t kCid16Attempts = 5;
constexpr std::uint8_t kRamPageOfCidSelector = 16;
constexpr std::size_t kCidSelectorOffset = 256;  // RAM byte that goes into byte 2 of the CID query

// Reads the flash information first because its bytes 14, 258 and 259 shape the CID query. A
// rejected answer returns 0 with the caller's buffer cleared and without a failure text, unlike
// the direct path.
int ReadCid16(const QueryPort& port, std::span<std::uint8_t> buffer) {
    std::array<std::uint8_t, kBlockSize> flash{};
    ReadFlashInfoSector(port, flash);
    // Part of the query sequence of this family; the WPRO answer itself is not needed.
    std::array<std::uint8_t, kCid16Length> wpro{};
    ReadWproImage(port, wpro);

    std::vector<std::uint8_t> answer(3 * kBlockSize);
    for (std::uint8_t attempt = 0; attempt < kCid16Attempts; ++attempt) {
        // Cleared on each round, so bytes of an earlier attempt cannot pass for the answer to this
        // one.
        std::fill(answer.begin(), answer.end(), 0);
        const bool ok = QueryRead(port, CidQuery16Command(flash.data(), attempt), answer);
        if (ok && answer[0] == 0x12 && answer[1] == 0x01) break;
    }
    // The answer counts when it begins like a device descriptor.
    if (answer[0] != 0x12) {
        std::fill(buffer.begin(), buffer.end(), 0);
        return 0;
    }
    // A buffer of 1,024 bytes or more receives 1,024, a shorter one at most 512: 2,048 gives
    // 1,024, 600 gives 512 and 300 gives 300.
    const std::size_t length = buffer.size() >= kCid16Length ? kCid16Length : std::min(buffer.size(), kBlockSize);
    CopyPrefix(std::span(answer).first(length), buffer);
    return 1;
}

int ReadCidDirect(const QueryPort& port, const ControllerFamily& family, std::span<std::uint8_t> buffer) {
    CommandBlock cb = family.cid_read_command();
    if (family.cid_read == CidRead::RamSelected) {
        std::array<std::uint8_t, kBlockSize> ram{};
        if (ReadRamSectors(port, kRamPageOfCidSelector, 0, ram) != 0) cb.bytes[2] = ram[kCidSelectorOffset];
    }
    std::vector<std::uint8_t> answer(kCidBufferSize, 0);
    const bool ok = QueryRead(port, cb, std::span(answer).first(VendorLength(cb)));
    return HandOut(ok, answer, buffer, kCidReadFailed) ? 1 : 0;
}

// The CID commands of the record's generation.
CommandBlock RecordCidRead(const DiskInfo& dinfo) {
    return IsNewerRecord(dinfo) ? CidReadFourSectorsCommand() : CidReadOneSectorCommand();
}

CommandBlock RecordCidWrite(const DiskInfo& dinfo) {
    return IsNewerRecord(dinfo) ? CidWrite9to15Command() : CidWriteOlderCommand();
}

// The 4172 variants select their CID with a RAM byte that is read first.
int ReadCidVariant(const DiskInfo& dinfo, std::span<std::uint8_t> buffer) {
    CommandBlock cb = RecordCidRead(dinfo);
    std::vector<std::uint8_t> ram(3 * kBlockSize, 0);
    if (ReadRamDirect(dinfo, kRamPageOfCidSelector, 0, ram) != 0) cb.bytes[2] = ram[kCidSelectorOffset];
    std::vector<std::uint8_t> answer(kCidBufferSize, 0);
    const bool ok = SCSICommandProcess(dinfo, kModeDataIn, cb, std::span(answer).first(VendorLength(cb))) != 0;
    return HandOut(ok, answer, buffer, kCidReadFailed) ? 1 : 0;
}

void PutWriteFailureText(std::span<std::uint8_t> buffer) {
    if (buffer.size() <= kFailureTextOffset) return;
    const std::size_t room = buffer.size() - kFailureTextOffset;
    // The text takes 32 bytes with its terminator. A 512-byte buffer has room for 80 and gets all
    // of it; a 440-byte buffer gets the first 8 characters and no terminator.
    const std::size_t length = std::min(sizeof kCidWriteFailed, room);  // with the terminator when it fits
    std::copy_n(kCidWriteFailed, length, buffer.begin() + kFailureTextOffset);
}

}  // namespace

int ReadCidImage(const QueryPort& port, std::span<std::uint8_t> buffer) {
    const ControllerFamily& family = CurrentFamily();
    if (family.cid_read == CidRead::Query) return ReadCid16(port, buffer);
    return ReadCidDirect(port, family, buffer);
}

int WriteCidImage(const QueryPort& port, std::span<std::uint8_t> buffer) {
    const CommandBlock cb = CurrentFamily().cid_write_command();
    const std::uint32_t length = VendorLength(cb);
    // A short image would be padded with zeros over the device's configuration.
    if (buffer.size() < length) return 0;
    std::vector<std::uint8_t> data(kCidBufferSize, 0);
    CopyPrefix(buffer, data);
    if (QueryWrite(port, cb, std::span(data).first(length))) return 1;
    PutWriteFailureText(buffer);
    return 0;
}

int ReadWproImage(const QueryPort& port, std::span<std::uint8_t> buffer) {
    const ControllerFamily& family = CurrentFamily();
    if (family.wpro_site == WproSite::CidSector) {
        // Sector 1 of the CID image is the WPRO block.
        std::vector<std::uint8_t> cid(kCidBufferSize, 0);
        const bool ok = ReadCidImage(port, cid) != 0;
        std::fill(buffer.begin(), buffer.end(), 0);
        return HandOut(ok, cid, buffer, kCidReadFailed, 1) ? 1 : 0;
    }
    const bool ok = ReadBlockInto(port, family.wpro_read_command(), buffer, nullptr);
    if (!ok && family.wpro_site == WproSite::SecondOfTwo) std::fill(buffer.begin(), buffer.end(), 0);
    return ok ? 1 : 0;
}

int WriteWproImage(const QueryPort& port, std::span<const std::uint8_t> buffer) {
    const CommandBlock cb = WproWriteCommand(static_cast<std::uint32_t>(buffer.size()));
    return QueryWrite(port, cb, buffer.first(VendorLength(cb))) ? 1 : 0;
}

int DoReadCID(DiskInfo& dinfo, std::span<std::uint8_t> buffer) {
    const std::size_t length = VendorLength(RecordCidRead(dinfo));
    if (buffer.size() < length) return 0;
    const auto block = buffer.first(length);
    std::fill(block.begin(), block.end(), 0);
    if (dinfo.IsVariantController != 0) return ReadCidVariant(dinfo, block);
    return ReadCidImage(PortOf(dinfo), block);
}

int DoWriteCID(DiskInfo& dinfo, std::span<std::uint8_t> buffer) {
    if (CurrentFamily().cid_write_own) return WriteCidImage(PortOf(dinfo), buffer);
    const CommandBlock cb = RecordCidWrite(dinfo);
    const std::uint32_t length = VendorLength(cb);
    if (buffer.size() < length) return 0;
    return SCSICommandProcess(dinfo, kModeDataOut, cb, buffer.first(length));
}

}  // namespace wqx::access
