// The size of an open stdio stream in 64 bits: `long`, which fseek and ftell take, is 32
// bits on Windows, so files of 2 GiB and more need the wide calls there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace wqx::common {

// Seeks to the end, takes the offset and seeks back to the start; none when any step fails.
inline std::optional<std::uint64_t> StreamSize(std::FILE* file) {
#if defined(_WIN32)
    if (_fseeki64(file, 0, SEEK_END) != 0) return std::nullopt;
    const __int64 end = _ftelli64(file);
#else
    if (::fseeko(file, 0, SEEK_END) != 0) return std::nullopt;
    const off_t end = ::ftello(file);
#endif
    if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(end);
}

}  // namespace wqx::common
