// Byte-order helpers for device fields and overflow-safe sector arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sdk/common/byte_order.h"

namespace wqx::sim::bytes {

// The span forms check that the field lies inside the buffer.
inline std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return wqx::common::LoadBe16(b.subspan(at, 2).data());
}
inline std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return wqx::common::LoadBe32(b.subspan(at, 4).data());
}
inline void put_be32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    wqx::common::StoreBe32(b.subspan(at, 4).data(), v);
}
inline void put_le32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    wqx::common::StoreLe32(b.subspan(at, 4).data(), v);
}
inline void put_le16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    wqx::common::StoreLe16(b.subspan(at, 2).data(), v);
}

// Device size fields are 32 bits wide; a larger flash reports the largest value.
inline std::uint32_t clamp32(std::uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v); }

// True when [first, first + count) lies inside [0, limit), without wrapping.
inline bool run_fits(std::uint64_t first, std::uint64_t count, std::uint64_t limit) {
    return first <= limit && count <= limit - first;
}

}  // namespace wqx::sim::bytes
