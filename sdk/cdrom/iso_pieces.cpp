#include "cdrom/iso_pieces.h"

#include <limits>

#include "access/command_block.h"
#include "common/ceil_div.h"

namespace wqx::cdrom {

std::uint64_t IsoPieceCount(std::uint64_t image_bytes) { return common::CeilDiv(image_bytes, kIsoPieceBytes); }

std::optional<IsoPiece> IsoPieceAt(std::uint64_t image_bytes, std::uint64_t k) {
    const std::uint64_t first_block = k * kIsoBlocksPerPiece;
    if (first_block > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    const std::uint64_t start = k * kIsoPieceBytes;
    const std::uint64_t left = image_bytes > start ? image_bytes - start : 0;
    IsoPiece piece;
    piece.first_block = static_cast<std::uint32_t>(first_block);
    piece.file_bytes = static_cast<std::uint32_t>(left < kIsoPieceBytes ? left : kIsoPieceBytes);
    piece.send_bytes = common::RoundUp(piece.file_bytes, kIsoBlockBytes);
    return piece;
}

CommandBlock Write10Command(std::uint32_t first_block, std::uint16_t blocks) {
    CommandBlock cb{};
    cb.bytes[0] = access::kOpWrite10;
    access::SetAddress(cb, first_block);
    access::SetTransferLength(cb, blocks);
    return cb;
}

std::uintptr_t IsoProgress(std::uint64_t k, std::uint64_t pieces) {
    if (pieces == 0) return 0;
    // Truncated, not rounded: piece 1 of 3 gives 33.
    return static_cast<std::uintptr_t>(static_cast<double>(k) / static_cast<double>(pieces) * 100.0);
}

}  // namespace wqx::cdrom
