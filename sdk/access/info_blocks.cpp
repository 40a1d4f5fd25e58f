// PAR, SFR, flash information and controller RAM.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "access/block_commands.h"
#include "access/block_io.h"
#include "access/command_block.h"
#include "access/config_blocks.h"
#include "access/family_table.h"
#include "access/transport.h"

namespace wqx::access {

// Copies as much as both sides can hold; bytes of `to` beyond the source keep their values.
void CopyPrefix(std::span<const std::uint8_t> from, std::span<std::uint8_t> to) {
    std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
}

// Common ending of the block reads. On failure a null `failure_text` leaves the buffer untouched;
// otherwise the buffer is cleared and marked.
bool HandOut(bool ok, std::span<const std::uint8_t> answer, std::span<std::uint8_t> buffer, const char* failure_text,
             std::uint32_t from_sector) {
    if (!ok) {
        if (failure_text != nullptr) MarkReadFailure(buffer, failure_text);
        return false;
    }
    // Clamped to the answer's size to keep subspan() valid: a sector past the end copies nothing
    // and still counts as success.
    const std::size_t skip = std::min<std::size_t>(std::size_t{from_sector} * kBlockSize, answer.size());
    CopyPrefix(answer.subspan(skip), buffer);
    return true;
}

bool ReadBlockInto(const QueryPort& port, const CommandBlock& cb, std::span<std::uint8_t> buffer,
                   const char* failure_text, std::uint32_t from_sector) {
    // Sized by the command's own length, not the caller's buffer, so a short buffer only shortens
    // the copy and not the transfer.
    std::vector<std::uint8_t> answer(VendorLength(cb), 0);
    const bool ok = QueryRead(port, cb, answer);
    return HandOut(ok, answer, buffer, failure_text, from_sector);
}

namespace {

using Page = std::array<std::uint8_t, kBlockSize>;

// Family 16-18 keeps parts of the flash information in its SFR block and RAM; the
// library assembles them into the block the other families answer directly.
void CompleteFlashInfo16(const QueryPort& port, Page& flash) {
    Page sfr{};
    ReadSfrSector(port, sfr);
    flash[10] = sfr[289];
    flash[11] = sfr[290];
    flash[13] = sfr[291];
    flash[14] = sfr[292];
    flash[15] = sfr[128];

    Page ram{};
    ReadRamSectors(port, 0xF8, 0, ram);
    flash[12] = ram[382];
    flash[16] = ram[362];
    flash[17] = ram[363];
    // Moves ram[336] to ram[341] into flash[18] to flash[23].
    std::copy_n(ram.begin() + 336, 6, flash.begin() + 18);

    // Cleared so that bytes of the 0xF8 answer cannot pass for the 0xF4 one if that is shorter
    // than the page.
    ram.fill(0);
    ReadRamSectors(port, 0xF4, 0, ram);
    flash[309] = ram[383];
    flash[24] = ram[384];
    flash[25] = ram[385];
    flash[26] = ram[368];
}

}  // namespace

// The buffer is zeroed first, so one too short to reach the text offset holds only zeros. Longer
// text is cut: with kFailureTextOffset + 5 bytes, 4 characters and the terminating zero fit.
void MarkReadFailure(std::span<std::uint8_t> buffer, const char* text) {
    std::fill(buffer.begin(), buffer.end(), 0);
    if (buffer.size() <= kFailureTextOffset) return;
    const std::size_t room = buffer.size() - kFailureTextOffset - 1;  // keeps the terminator
    std::copy_n(text, std::min(std::strlen(text), room), buffer.begin() + kFailureTextOffset);
}

int ReadParSector(const QueryPort& port, std::span<std::uint8_t> buffer) {
    return ReadBlockInto(port, CurrentFamily().par_read_command(), buffer, kParReadFailed) ? 1 : 0;
}

int ReadSfrSector(const QueryPort& port, std::span<std::uint8_t> buffer) {
    return ReadBlockInto(port, CurrentFamily().sfr_read_command(), buffer, kSfrReadFailed) ? 1 : 0;
}

int ReadFlashInfoSector(const QueryPort& port, std::span<std::uint8_t> buffer) {
    const ControllerFamily& family = CurrentFamily();
    Page flash{};
    const bool ok = ReadBlockInto(port, family.flash_info_command(), flash, kFlashReadFailed);
    if (family.flash_info_completed) CompleteFlashInfo16(port, flash);
    if (ok || family.flash_info_completed) {
        CopyPrefix(flash, buffer);
    } else {
        MarkReadFailure(buffer, kFlashReadFailed);
    }
    return ok ? 1 : 0;
}

int ReadRamSectors(const QueryPort& port, std::uint8_t address, std::uint32_t sector, std::span<std::uint8_t> buffer) {
    const CommandBlock cb = CurrentFamily().ram_read_command(address);
    return ReadBlockInto(port, cb, buffer, kRamReadFailed, sector) ? 1 : 0;
}

// Sends the command through SCSICommandProcess on the record instead of a QueryPort; the answer is
// then treated as in ReadBlockInto.
int ReadRamDirect(const DiskInfo& dinfo, std::uint8_t address, std::uint32_t sector, std::span<std::uint8_t> buffer) {
    const CommandBlock cb = RamDirectCommand(address);
    std::vector<std::uint8_t> answer(VendorLength(cb), 0);
    const bool ok = SCSICommandProcess(dinfo, kModeDataIn, cb, answer) != 0;
    return HandOut(ok, answer, buffer, kRamReadFailed, sector) ? 1 : 0;
}

int ReadModelName(const QueryPort& port, std::span<std::uint8_t, 8> out) {
    Page page{};
    ReadParSector(port, page);
    // Drops the PAR answer, so the name can only come from the model query.
    page.fill(0);
    const bool ok = QueryRead(port, ModelQueryCommand(), page);
    // Bytes 430 to 437 are copied on failure too, so `out` is overwritten in either case and only
    // the return value tells success.
    std::copy_n(page.begin() + 430, out.size(), out.begin());
    return ok ? 1 : 0;
}

int DoReadPAR(DiskInfo& dinfo, std::span<std::uint8_t> buffer) {
    // Limited to one block, so neither the data nor the zero fill of a failed read touches what
    // lies beyond it in a larger buffer.
    return ReadParSector(PortOf(dinfo), buffer.first(std::min(buffer.size(), kBlockSize)));
}

int DoReadFlashInfo(DiskInfo& dinfo, std::span<std::uint8_t> buffer) {
    const auto block = buffer.first(std::min(buffer.size(), kBlockSize));
    std::fill(block.begin(), block.end(), 0);
    return ReadFlashInfoSector(PortOf(dinfo), block);
}

}  // namespace wqx::access
