// What the Win32 files of the store's file layer share.
#pragma once

#include <windows.h>

#include <cstdint>

#include "sim/store/file_system.h"

namespace wqx::sim {

inline HANDLE handle_of(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.native()); }

// Keeps `error` (the calling thread's last Win32 error by default) for last_error() and
// throw_system_error(); returns false.
bool fail(DWORD error = GetLastError());

// Gives back the lock lock_file() took on the handle.
void release_lock(const FileHandle& file);

// An OVERLAPPED that names a 64-bit file offset.
inline OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

}  // namespace wqx::sim
