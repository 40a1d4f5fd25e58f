// A sparse copy of an exported image, for the external checkers that take no offset
// (fsck.fat is given the volume of a unit that starts with a partition table).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "sim/machine/raw_image.h"

namespace wqx::testsupport {

// Copies `from` without its first `skip` bytes into a sparse file (fsck.fat takes no
// offset), reading only the runs that hold data.
inline void CopySparse(const std::filesystem::path& from, const std::filesystem::path& to, std::uint64_t skip) {
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(from));
    ASSERT_EQ(::ftruncate(out, static_cast<off_t>(size - skip)), 0);
    std::vector<char> chunk(1 << 16);
    for (const sim::ByteRange& range : sim::file_data_ranges(from)) {
        const std::uint64_t end = range.offset + range.length;
        for (std::uint64_t at = std::max(range.offset, skip); at < end;) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - at));
            const ssize_t n = ::pread(in, chunk.data(), want, static_cast<off_t>(at));
            ASSERT_GT(n, 0);
            const bool zero = std::all_of(chunk.begin(), chunk.begin() + n, [](char c) { return c == 0; });
            if (!zero) {
                ASSERT_EQ(::pwrite(out, chunk.data(), static_cast<std::size_t>(n), static_cast<off_t>(at - skip)), n);
            }
            at += static_cast<std::uint64_t>(n);
        }
    }
    ::close(in);
    ::close(out);
}

}  // namespace wqx::testsupport
