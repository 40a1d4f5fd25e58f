// The WPRO block: the controller's 512-byte security record (password, hint, note,
// partition sizes, write-protect byte, retry counter) and where each controller family
// keeps it.
//
// Every reader passes a buffer of kWproBufferSize bytes to DoReadWPRO. On family 16-18
// the controller answers two sectors and the block is the second one; the working-copy
// helpers below put the block into the first sector for editing and make both sectors
// equal again before it is written back, so that every user edits bytes 0-511.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "wqx/types.h"

namespace wqx::security {

namespace wpro {

inline constexpr std::size_t kBlockSize = 512;

// Newer controllers: 1 after a mode change to a layout with a security or independent
// unit; a login record overwrites it.
inline constexpr std::size_t kLayoutMarker = 0;

inline constexpr std::size_t kPasswordFlag = 64;    // 0: no password, the security disk is open
inline constexpr std::size_t kPasswordLength = 65;  // bytes of the password
inline constexpr std::size_t kPassword = 66;        // zero-padded
inline constexpr std::size_t kPasswordField = 14;
inline constexpr std::size_t kHint = 80;  // zero-padded, not terminated when full
inline constexpr std::size_t kHintField = 16;
inline constexpr std::size_t kNote = 96;  // zero-padded, not terminated when full
inline constexpr std::size_t kNoteField = 40;

// What a login on the newer controllers carries: bytes 64-95 (flag, length, password,
// hint) moved to offset 0.
inline constexpr std::size_t kLoginRecord = kPasswordFlag;
inline constexpr std::size_t kLoginRecordSize = 32;

// The encoded text: its length (low 8 bits) and its bytes, each rotated right by its
// index mod 4.
inline constexpr std::size_t kTextLength = 336;
inline constexpr std::size_t kText = 337;
inline constexpr std::size_t kTextField = kBlockSize - kText;  // 175

inline constexpr std::size_t kSizeFields = 480;  // 24 bytes; layout differs per family
inline constexpr std::size_t kSizeFieldsSize = 24;
inline constexpr std::size_t kRetryCounter = 495;
// Byte 504 means one thing per family and has a name for each: on the older controllers
// it holds the read-only bits (bit n: LUN n); family 16-18 keeps there, in bytes 504 to
// 510, the mirror of the CID's LUN configuration that the controller applies.
inline constexpr std::size_t kOlderReadOnlyBits = 504;
inline constexpr std::size_t kLunConfigMirror = 504;
inline constexpr std::size_t kLunConfigSize = 7;

}  // namespace wpro

inline constexpr std::size_t kWproBufferSize = 2048;

// Where the block lives and how many bytes its read and write take are facts of the
// family table (access/family_table.h): the read 512, 2,048 (the CID block from sector 1
// on, its last sector left clear) or 1,024 bytes; the write 1,024 on family 16-18 (both
// sectors), else 512.

// Reads the block of an open, locked record. 0 when the buffer is shorter than the
// family's read or the read fails.
int DoReadWPRO(DiskInfo& dinfo, std::span<std::uint8_t> buffer);
// Writes the block back: on family 9-15 through a read-modify-write of the CID block,
// which gets the block in its sectors 1 to 3. 0 when the buffer is shorter than the
// family's write or a command fails.
int DoWriteWPRO(DiskInfo& dinfo, std::span<std::uint8_t> buffer);

// DoReadWPRO, then on family 16-18 the second sector copied over the first: the
// block to work on is bytes 0-511 of the buffer.
int ReadWproWorkingCopy(DiskInfo& dinfo, std::span<std::uint8_t, kWproBufferSize> buffer);
// On family 16-18 the first sector copied over the second, then DoWriteWPRO.
int WriteWproWorkingCopy(DiskInfo& dinfo, std::span<std::uint8_t, kWproBufferSize> buffer);

// A buffer for DoReadWPRO that is wiped when it goes: it holds the stored password.
class WproBuffer {
public:
    WproBuffer() = default;
    ~WproBuffer();
    WproBuffer(const WproBuffer&) = delete;
    WproBuffer& operator=(const WproBuffer&) = delete;

    std::span<std::uint8_t, kWproBufferSize> all() { return bytes_; }
    // The working block (bytes 0-511).
    std::span<std::uint8_t, wpro::kBlockSize> block() { return std::span(bytes_).first<wpro::kBlockSize>(); }
    void clear();

private:
    std::array<std::uint8_t, kWproBufferSize> bytes_{};
};

// Overwrites `bytes` with zeros in a way the compiler keeps.
void WipeBytes(std::span<std::uint8_t> bytes);

}  // namespace wqx::security
