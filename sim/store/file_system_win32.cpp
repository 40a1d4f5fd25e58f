// The store's file system on Windows.
//
// Every handle shares reading, writing and deletion, so that a file can be replaced or
// renamed while others hold it open, as on POSIX. Handles are not inherited by child
// processes.
#include "sim/store/file_system_win32.h"

#include <algorithm>
#include <cwchar>
#include <limits>
#include <thread>
#include <vector>

#include "sim/store/store.h"

namespace wqx::sim {

namespace {

thread_local DWORD g_last_error = ERROR_SUCCESS;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// One transfer is at most this long: ReadFile and WriteFile count in 32 bits.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;
// Locks are taken on a byte far past any data: a Windows lock keeps other handles from
// reading and writing the bytes it covers, and no reader must meet it.
constexpr std::uint64_t kLockOffset = std::uint64_t{1} << 62;
// What an owner may do with a file of the bench (no execution).
constexpr DWORD kOwnerAccess = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE;
// A reader holds a file for the time of one read, during which Windows refuses to
// replace it: the replacement tries again meanwhile, for at most about this long.
constexpr std::chrono::milliseconds kReplaceWait{10'000};

std::string utf8(const wchar_t* text, int length) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::string error_text(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length == 0 ? "error " + std::to_string(error) : utf8(text, static_cast<int>(length));
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return message;
}

// A DACL that grants the current user alone, protected from what the folder would hand
// down: the bench's files hold a device's password. Built once.
class OwnerOnly {
public:
    OwnerOnly() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD length = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &length);
        user_.resize(length);
        const bool have_user = length != 0 && GetTokenInformation(token, TokenUser, user_.data(), length, &length);
        CloseHandle(token);
        if (!have_user) return;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        ready_ = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
                 AddAccessAllowedAce(acl, ACL_REVISION, kOwnerAccess, sid) &&
                 InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
                 SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
                 SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes_ = {sizeof(SECURITY_ATTRIBUTES), &descriptor_, FALSE};
    }
    // nullptr when the system would not say who the user is.
    SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

private:
    std::vector<BYTE> user_;
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

struct OpenTerms {
    DWORD access;
    DWORD disposition;
    bool store_file;  // no link followed, owner-only when created
};

OpenTerms terms_of(OpenMode mode) {
    constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
    // Without FILE_WRITE_DATA every write goes to the end of the file.
    constexpr DWORD kAppend = FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_APPEND_DATA | READ_CONTROL | SYNCHRONIZE;
    switch (mode) {
        case OpenMode::Read: return {GENERIC_READ, OPEN_EXISTING, true};
        case OpenMode::ReadWrite: return {kReadWrite, OPEN_EXISTING, true};
        case OpenMode::ReadWriteCreate: return {kReadWrite, OPEN_ALWAYS, true};
        case OpenMode::CreateNew: return {kReadWrite, CREATE_NEW, true};
        case OpenMode::AppendCreate: return {kAppend, OPEN_ALWAYS, true};
        case OpenMode::ReadUser: return {GENERIC_READ, OPEN_EXISTING, false};
        case OpenMode::ReplaceUser: return {GENERIC_WRITE, CREATE_ALWAYS, false};
    }
    return {GENERIC_READ, OPEN_EXISTING, true};
}

bool info_of(HANDLE handle, FileInfo& info) {
    BY_HANDLE_FILE_INFORMATION data{};
    if (!GetFileInformationByHandle(handle, &data)) return fail();
    info.id = {data.dwVolumeSerialNumber,
               (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow};
    info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.links = data.nNumberOfLinks;
    info.regular =
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
    return true;
}

// A link (a reparse point) in a store file's place is refused, never followed.
bool is_link(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION data{};
    return GetFileInformationByHandle(handle, &data) && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool busy(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

bool move(const fs::path& from, const fs::path& to, DWORD flags) {
    return MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH) || fail();
}

bool lock_at_offset(HANDLE handle, DWORD flags) {
    OVERLAPPED where = at_offset(kLockOffset);
    return LockFileEx(handle, flags, 0, 1, 0, &where) != 0;
}

std::uint64_t ticks_of(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Opens, checks and locks `file` for the sweep; when nobody holds it, it is
// marked to go when the handle closes: exactly the file that was checked goes.
void remove_if_abandoned(const fs::path& file) {
    const FileHandle handle(reinterpret_cast<FileHandle::Native>(
        CreateFileW(file.c_str(), GENERIC_READ | DELETE, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
    if (!handle || is_link(handle_of(handle))) return;
    if (!lock_at_offset(handle_of(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY)) return;
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(handle_of(handle), FileDispositionInfo, &gone, sizeof gone);
    release_lock(handle);
}

}  // namespace

bool fail(DWORD error) {
    g_last_error = error;
    return false;
}

bool FileHandle::close() {
    if (native_ == kNone) return true;
    return CloseHandle(reinterpret_cast<HANDLE>(std::exchange(native_, kNone))) || fail();
}

FsError last_error() {
    switch (g_last_error) {
        case ERROR_SUCCESS:
        case ERROR_HANDLE_EOF: return FsError::None;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return FsError::NotFound;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return FsError::Exists;
        case ERROR_LOCK_VIOLATION: return FsError::Busy;
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED: return FsError::NotSupported;
        default: return FsError::Other;
    }
}

void throw_system_error(const fs::path& file, const std::string& what) {
    const FsError kind = last_error();
    throw StoreError(file, kind == FsError::None ? what : what + ": " + error_text(g_last_error));
}

FileHandle open_file(const fs::path& file, OpenMode mode) {
    static OwnerOnly owner_only;
    const OpenTerms terms = terms_of(mode);
    SECURITY_ATTRIBUTES* security = nullptr;
    if (terms.store_file && terms.disposition != OPEN_EXISTING) {
        security = owner_only.attributes();
        if (security == nullptr) {
            fail();
            return FileHandle();
        }
    }
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (terms.store_file ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    FileHandle handle(reinterpret_cast<FileHandle::Native>(
        CreateFileW(file.c_str(), terms.access, kShareAll, security, terms.disposition, flags, nullptr)));
    if (!handle) {
        fail();
        return handle;
    }
    if (terms.store_file && is_link(handle_of(handle))) {
        handle.reset();
        fail(ERROR_CANT_RESOLVE_FILENAME);
    }
    return handle;
}

std::int64_t read_once_at(const FileHandle& file, std::span<std::uint8_t> out, std::uint64_t offset) {
    OVERLAPPED where = at_offset(offset);
    DWORD done = 0;
    const auto length = static_cast<DWORD>(std::min(out.size(), kMaxTransfer));
    if (ReadFile(handle_of(file), out.data(), length, &done, &where)) return done;
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    fail();
    return -1;
}

bool read_at(const FileHandle& file, std::span<std::uint8_t> out, std::uint64_t offset) {
    while (!out.empty()) {
        const std::int64_t n = read_once_at(file, out, offset);
        if (n == 0) fail(ERROR_SUCCESS);
        if (n <= 0) return false;
        out = out.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool write_at(const FileHandle& file, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        OVERLAPPED where = at_offset(offset);
        DWORD done = 0;
        const auto length = static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer));
        if (!WriteFile(handle_of(file), bytes.data(), length, &done, &where)) return fail();
        if (done == 0) return fail(ERROR_SUCCESS);
        bytes = bytes.subspan(done);
        offset += done;
    }
    return true;
}

// The handle has no FILE_WRITE_DATA, so the system puts every write at the end; the
// offset says so too.
bool append(const FileHandle& file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        OVERLAPPED at_end{};
        at_end.Offset = at_end.OffsetHigh = 0xFFFFFFFFu;
        DWORD done = 0;
        const auto length = static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer));
        if (!WriteFile(handle_of(file), bytes.data(), length, &done, &at_end)) return fail();
        if (done == 0) return fail(ERROR_SUCCESS);
        bytes = bytes.subspan(done);
    }
    return true;
}

bool flush(const FileHandle& file) { return FlushFileBuffers(handle_of(file)) || fail(); }

bool set_size(const FileHandle& file, std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(handle_of(file), FileEndOfFileInfo, &end, sizeof end) || fail();
}

bool end_offset(const FileHandle& file, std::uint64_t& end) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(file), &size)) return fail();
    end = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

std::uint64_t max_file_size() { return static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()); }

bool file_info(const FileHandle& file, FileInfo& info) { return info_of(handle_of(file), info); }

bool path_info(const fs::path& path, FileInfo& info, bool follow_links) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const FileHandle handle(reinterpret_cast<FileHandle::Native>(
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr)));
    if (!handle) return fail();
    return info_of(handle_of(handle), info);
}

bool replace_file(const fs::path& from, const fs::path& to) {
    const auto deadline = std::chrono::steady_clock::now() + kReplaceWait;
    for (std::chrono::milliseconds pause{1};; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
        if (move(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
        if (!busy(g_last_error) || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
    }
}

bool move_if_absent(const fs::path& from, const fs::path& to) { return move(from, to, 0); }

bool remove_file(const fs::path& file, const AsideName& aside) {
    if (aside) {
        const fs::path away = aside();
        if (move(file, away, 0)) {
            DeleteFileW(away.c_str());  // left to the sweep of temporaries when it fails
            return true;
        }
        if (last_error() == FsError::NotFound) return false;
    }
    return DeleteFileW(file.c_str()) || fail();
}

bool move_over(const fs::path& from, const fs::path& to, const AsideName& aside) {
    if (move(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
    if (!busy(g_last_error)) return false;
    if (!remove_file(to, aside) && last_error() != FsError::NotFound) return false;
    return move(from, to, 0);
}

// Nothing to do: a rename returns once it is on disk (MOVEFILE_WRITE_THROUGH), the
// entry of a new file goes with the file's own metadata, which its flush writes, and
// Windows gives an ordinary program no flush of a folder.
void sync_folder(const fs::path&) {}

void remove_abandoned(const fs::path& folder, const std::function<bool(std::string_view)>& pick,
                      std::chrono::seconds age) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW((folder / L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto age_ticks = static_cast<std::uint64_t>(age.count()) * 10'000'000u;  // 100 ns units
    do {
        const std::string name = utf8(entry.cFileName, static_cast<int>(wcslen(entry.cFileName)));
        const bool plain =
            (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        const std::uint64_t written = ticks_of(entry.ftLastWriteTime);  // a time to come is not old
        if (plain && pick(name) && ticks_of(now) >= written && ticks_of(now) - written >= age_ticks)
            remove_if_abandoned(folder / entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

LockResult lock_file(const FileHandle& file, bool wait) {
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (lock_at_offset(handle_of(file), flags)) return LockResult::Locked;
    fail();
    return g_last_error == ERROR_LOCK_VIOLATION ? LockResult::Busy : LockResult::Failed;
}

void release_lock(const FileHandle& file) {
    OVERLAPPED where = at_offset(kLockOffset);
    UnlockFileEx(handle_of(file), 0, 1, 0, &where);
}

// The system gives a closed handle's locks back in its own time: given back here first.
void unlock_and_close(FileHandle& file) {
    release_lock(file);
    file.reset();
}

void* map_shared(const FileHandle& file, std::size_t bytes) {
    const auto size = static_cast<std::uint64_t>(bytes);
    const HANDLE mapping = CreateFileMappingW(handle_of(file), nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                              static_cast<DWORD>(size & 0xFFFFFFFFu), nullptr);
    if (mapping == nullptr) {
        fail();
        return nullptr;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, bytes);
    if (view == nullptr) fail();
    CloseHandle(mapping);  // the view keeps the mapping
    return view;
}

void unmap_shared(void* mapped, std::size_t) { UnmapViewOfFile(mapped); }

std::uint64_t process_id() { return GetCurrentProcessId(); }

}  // namespace wqx::sim
