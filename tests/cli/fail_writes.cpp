// A preloaded library that makes writes fail as on a full disk: every write(2) and
// pwrite(2) to a file whose path holds one of the comma-separated texts of
// WQX_FAIL_WRITES fails with ENOSPC. Everything else passes through.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool full(int fd) {
    const char* patterns = std::getenv("WQX_FAIL_WRITES");
    if (patterns == nullptr || *patterns == '\0') return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    const std::string_view file(path, static_cast<std::size_t>(n));
    for (std::string_view rest = patterns; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        const std::string_view pattern = rest.substr(0, comma);
        if (!pattern.empty() && file.find(pattern) != std::string_view::npos) return true;
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    return false;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// Exported whatever the build's default visibility, or nothing is replaced.
#define WQX_REPLACES __attribute__((visibility("default")))

extern "C" {

WQX_REPLACES ssize_t write(int fd, const void* bytes, size_t n) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (full(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, bytes, n);
}

WQX_REPLACES ssize_t pwrite(int fd, const void* bytes, size_t n, off_t offset) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (full(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, bytes, n, offset);
}

WQX_REPLACES ssize_t pwrite64(int fd, const void* bytes, size_t n, off_t offset) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    if (full(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, bytes, n, offset);
}

}  // extern "C"
