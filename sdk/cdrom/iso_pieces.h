// How an image file is cut into WRITE(10) commands for the CD-ROM unit.
#pragma once

#include <cstdint>
#include <optional>

#include "wqx/types.h"

namespace wqx::cdrom {

inline constexpr std::uint32_t kIsoPieceBytes = 65536;  // one command
inline constexpr std::uint32_t kIsoBlockBytes = WQX_CDROM_BLOCK_SIZE;
inline constexpr std::uint32_t kIsoBlocksPerPiece = kIsoPieceBytes / kIsoBlockBytes;

std::uint64_t IsoPieceCount(std::uint64_t image_bytes);

// Piece k: the image bytes it carries and the bytes it sends (a short last piece is
// rounded up to whole blocks).
struct IsoPiece {
    std::uint32_t first_block = 0;
    std::uint32_t file_bytes = 0;
    std::uint32_t send_bytes = 0;
};

// None when the piece's first block does not fit the command's 32-bit address.
std::optional<IsoPiece> IsoPieceAt(std::uint64_t image_bytes, std::uint64_t k);

CommandBlock Write10Command(std::uint32_t first_block, std::uint16_t blocks);

// The progress position before piece k: the integer part of k / pieces * 100.
std::uintptr_t IsoProgress(std::uint64_t k, std::uint64_t pieces);

}  // namespace wqx::cdrom
