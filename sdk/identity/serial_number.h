// The serial number kept in the CID block as a USB string descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "wqx/types.h"

namespace wqx::identity {

inline constexpr std::size_t kSerialBufferSize = 32;
inline constexpr int kMaxSerialTextChars = 31;

// The serial text of a CID block for a record with descriptor shift `shift` into
// `out` (32 bytes): the low byte of each UTF-16 character, zero-terminated. A
// descriptor length below 4 leaves `out` untouched.
void DecodeSerialNumber(std::span<const std::uint8_t> cid, std::size_t shift, char* out);

int ReadSerialNumber(DiskInfo& dinfo, char* buffer);

}  // namespace wqx::identity
