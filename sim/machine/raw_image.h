// Raw image files written from a unit's bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "sim/store/store.h"

namespace wqx::sim {

// Reads `out.size()` bytes at byte `offset` of the source; false on failure.
using ByteSource = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Writes `size` bytes of `source` to `file`, replacing it. Runs of zeros are left as
// holes, so a large, mostly empty unit costs only what it holds; the content is
// byte-exact either way. StoreError naming the file when it cannot be written,
// BenchError when the source fails.
void write_raw_image(const std::filesystem::path& file, std::uint64_t size, const ByteSource& source);
// The same, reading only the `ranges` of the source (offsets into it, ascending); the
// rest is known to read as zeros and stays a hole. The cost follows the data.
void write_raw_image(const std::filesystem::path& file, std::uint64_t size, const ByteSource& source,
                     const std::vector<ByteRange>& ranges);

// The runs of a file that may hold data, ascending; the rest reads as zeros. For
// reading an image without reading its holes (an import, a comparison). StoreError
// naming the file when it cannot be opened or searched.
std::vector<ByteRange> file_data_ranges(const std::filesystem::path& file);

// Where a raw image holds data: `data` gets each run of bytes that holds some, in
// pieces of at most 1 MiB, `zeros` each run between them that reads as zeros (holes of
// the file and pieces that are all zero). Offsets and lengths are multiples of
// `granule`; a last partial granule comes padded with zeros. Cost follows the data.
// StoreError naming the file when it cannot be read.
using DataSink = std::function<void(std::uint64_t offset, std::span<const std::uint8_t> bytes)>;
using ZeroSink = std::function<void(std::uint64_t offset, std::uint64_t length)>;
void scan_raw_image(const std::filesystem::path& file, std::uint64_t granule, const DataSink& data,
                    const ZeroSink& zeros);

}  // namespace wqx::sim
