// Sparse files on Windows: FSCTL_SET_SPARSE when a file is made, FSCTL_SET_ZERO_DATA to
// give space back, FSCTL_QUERY_ALLOCATED_RANGES to find the data. On a volume without
// sparse files (FAT, or a system that does not do these requests) a file is dense.
#include <winioctl.h>

#include <algorithm>
#include <array>

#include "sim/store/file_system_win32.h"
#include "sim/store/store.h"

namespace wqx::sim {

namespace {

bool has_sparse_files(HANDLE handle) {
    DWORD flags = 0;
    return GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_SUPPORTS_SPARSE_FILES) != 0;
}

using Ranges = std::array<FILE_ALLOCATED_RANGE_BUFFER, 64>;

// The allocated runs from `begin` to `end`, at most one Ranges' worth: how many, -1 when
// the system cannot tell; `more` when there are others after them.
int query_ranges(HANDLE handle, std::uint64_t begin, std::uint64_t end, Ranges& out, bool& more) {
    FILE_ALLOCATED_RANGE_BUFFER query{};
    query.FileOffset.QuadPart = static_cast<LONGLONG>(begin);
    query.Length.QuadPart = static_cast<LONGLONG>(end - begin);
    DWORD bytes = 0;
    const BOOL ok = DeviceIoControl(handle, FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, out.data(),
                                    static_cast<DWORD>(sizeof out), &bytes, nullptr);
    more = !ok && GetLastError() == ERROR_MORE_DATA;
    if (!ok && !more) return -1;
    return static_cast<int>(bytes / sizeof(FILE_ALLOCATED_RANGE_BUFFER));
}

}  // namespace

bool volume_makes_holes(const fs::path& path) {
    std::array<wchar_t, MAX_PATH + 1> root{};
    DWORD flags = 0;
    return GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size())) &&
           GetVolumeInformationW(root.data(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_SUPPORTS_SPARSE_FILES) != 0;
}

// A file the request fails on stays dense.
void make_sparse(const FileHandle& file) {
    DWORD bytes = 0;
    if (has_sparse_files(handle_of(file)))
        DeviceIoControl(handle_of(file), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &bytes, nullptr);
}

ZeroResult punch_hole(const FileHandle& file, std::uint64_t offset, std::uint64_t length) {
    FILE_ZERO_DATA_INFORMATION range{};
    range.FileOffset.QuadPart = static_cast<LONGLONG>(offset);
    range.BeyondFinalZero.QuadPart = static_cast<LONGLONG>(offset + length);
    DWORD bytes = 0;
    if (DeviceIoControl(handle_of(file), FSCTL_SET_ZERO_DATA, &range, sizeof range, nullptr, 0, &bytes, nullptr))
        return ZeroResult::Done;
    fail();
    return ZeroResult::NotSupported;
}

bool may_hold_data(const FileHandle& file, std::uint64_t offset, std::uint64_t length) {
    Ranges ranges{};
    bool more = false;
    return query_ranges(handle_of(file), offset, offset + length, ranges, more) != 0;
}

std::vector<ByteRange> data_ranges(const FileHandle& file, const fs::path&, std::uint64_t begin, std::uint64_t end) {
    std::vector<ByteRange> found;
    Ranges ranges{};
    for (std::uint64_t at = begin; at < end;) {
        bool more = false;
        const int count = query_ranges(handle_of(file), at, end, ranges, more);
        if (count < 0) return {{begin, end - begin}};  // the system cannot tell: all of it may
        for (int i = 0; i < count; ++i) {
            const auto first = std::max(at, static_cast<std::uint64_t>(ranges[i].FileOffset.QuadPart));
            const auto last = std::min(
                end, static_cast<std::uint64_t>(ranges[i].FileOffset.QuadPart + ranges[i].Length.QuadPart));
            if (first < last) found.push_back({first, last - first});
            at = std::max(at, last);
        }
        if (!more || count == 0) break;
    }
    return found;
}

std::uint64_t allocated_bytes(const FileHandle&, const fs::path& path) {
    DWORD high = 0;
    const DWORD low = GetCompressedFileSizeW(path.c_str(), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        fail();
        throw_system_error(path, "cannot stat the image");
    }
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace wqx::sim
