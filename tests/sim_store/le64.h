// Little-endian 64-bit values inside test blobs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace wqx::sim::test {

inline std::vector<std::uint8_t> le64_bytes(std::uint64_t value) {
    std::vector<std::uint8_t> bytes(8);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
    return bytes;
}

// 0 for fewer than 8 bytes.
inline std::uint64_t le64(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 8; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace wqx::sim::test
