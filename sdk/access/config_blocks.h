// The controller's configuration blocks: CID, WPRO image, PAR, SFR, flash information
// and controller RAM, read and written with the command variant of the controller
// family found by the last model check.
//
// A span is the caller's buffer and its length. A failed read clears that length and,
// where the block has one, leaves its failure text at byte 432.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "access/query_transport.h"
#include "wqx/types.h"

namespace wqx::access {

inline constexpr std::size_t kBlockSize = 512;
inline constexpr std::size_t kCidBufferSize = 2048;
inline constexpr std::size_t kFailureTextOffset = 432;

inline constexpr char kCidReadFailed[] = "The Read CID/WPRO Command is failed";
inline constexpr char kParReadFailed[] = "The Read PAR Command is failed";
inline constexpr char kFlashReadFailed[] = "The Read Flash Command is failed";
inline constexpr char kSfrReadFailed[] = "The Read SFR Command is failed";
inline constexpr char kRamReadFailed[] = "The Read RAM Command is failed";
inline constexpr char kCidWriteFailed[] = "The Write CID Command is failed";

// Clears `buffer` and puts `text` at byte 432 as far as the buffer reaches.
void MarkReadFailure(std::span<std::uint8_t> buffer, const char* text);

// Block operations on the query transport.
int ReadCidImage(const QueryPort& port, std::span<std::uint8_t> buffer);
// Sends the caller's CID image (at least the command's data phase); a failure leaves
// the write failure text at byte 432 of the caller's buffer.
int WriteCidImage(const QueryPort& port, std::span<std::uint8_t> buffer);
int ReadWproImage(const QueryPort& port, std::span<std::uint8_t> buffer);
int WriteWproImage(const QueryPort& port, std::span<const std::uint8_t> buffer);
int ReadParSector(const QueryPort& port, std::span<std::uint8_t> buffer);
int ReadSfrSector(const QueryPort& port, std::span<std::uint8_t> buffer);
int ReadFlashInfoSector(const QueryPort& port, std::span<std::uint8_t> buffer);
// Controller RAM from `address`; the caller receives the answer from sector `sector` on.
int ReadRamSectors(const QueryPort& port, std::uint8_t address, std::uint32_t sector, std::span<std::uint8_t> buffer);
int ReadRamDirect(const DiskInfo& dinfo, std::uint8_t address, std::uint32_t sector, std::span<std::uint8_t> buffer);
// Bytes 430-437 of the 0xF0 0x2A answer, after the PAR query.
int ReadModelName(const QueryPort& port, std::span<std::uint8_t, 8> out);

// Record-level operations (record opened and locked).
// DoReadCID: 512 bytes on older controllers, 2,048 on newer ones; the buffer must hold them.
int DoReadCID(DiskInfo& dinfo, std::span<std::uint8_t> buffer);
int DoWriteCID(DiskInfo& dinfo, std::span<std::uint8_t> buffer);
int DoReadPAR(DiskInfo& dinfo, std::span<std::uint8_t> buffer);
int DoReadFlashInfo(DiskInfo& dinfo, std::span<std::uint8_t> buffer);

}  // namespace wqx::access
