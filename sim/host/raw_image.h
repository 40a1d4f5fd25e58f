// Raw image files written from a unit's bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace wqx::sim {

// Reads `out.size()` bytes at byte `offset` of the source; false on failure.
using ByteSource = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Writes `size` bytes of `source` to `file`, replacing it. Runs of zeros are left as
// holes, so a large, mostly empty unit costs only what it holds; the content is
// byte-exact either way. StoreError naming the file when it cannot be written,
// BenchError when the source fails.
void write_raw_image(const std::filesystem::path& file, std::uint64_t size, const ByteSource& source);

}  // namespace wqx::sim
