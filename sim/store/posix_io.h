// Small POSIX helpers shared by the store: I/O loops that retry interrupted and
// short transfers. Failures become StoreError naming the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sim/store/store.h"
#include "sim/store/unique_fd.h"

namespace wqx::sim {

// StoreError for `file` with the text of the current errno appended.
[[noreturn]] void throw_errno(const fs::path& file, const std::string& what);

// open(2), retried on EINTR. Returns an empty UniqueFd with errno set on failure.
// The bench's files are its owner's alone: a device's state holds its password. A
// symbolic link in the file's place is refused (ELOOP), never followed out of the bench.
UniqueFd open_fd(const fs::path& file, int flags, unsigned mode = 0600);

// Write/read the whole span at `offset`; false with errno set on failure. A read
// that meets the end of the file early fails with errno 0.
bool pwrite_all(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset);
bool pread_all(int fd, std::span<std::uint8_t> out, std::uint64_t offset);
// Appends with one write(2) on an O_APPEND descriptor (more only after a short write).
bool append_all(int fd, std::span<const std::uint8_t> bytes);

// The folder that holds `file` ("." for a bare name).
fs::path folder_of(const fs::path& file);

// fsync of a folder, so that a rename or a creation inside it is durable.
void fsync_dir(const fs::path& folder);

}  // namespace wqx::sim
