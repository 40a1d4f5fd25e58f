#include "sim/machine/raw_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/common/ceil_div.h"
#include "sim/machine/bench.h"
#include "sim/store/store.h"

namespace wqx::sim {

namespace {

constexpr std::size_t kChunk = 1u << 20;

bool all_zero(std::span<const std::uint8_t> bytes) {
    static const std::vector<std::uint8_t> zeros(kChunk);
    return std::memcmp(bytes.data(), zeros.data(), bytes.size()) == 0;
}

class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& file) : file_(file) {
        fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) fail("cannot create");
    }
    ~OutputFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("cannot write");
            done += static_cast<std::size_t>(n);
        }
    }

    void finish(std::uint64_t size) {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail("cannot set the size of");
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail("cannot close");
    }

    [[noreturn]] void fail(const char* what) const {
        throw StoreError(file_, std::string(what) + ": " + std::strerror(errno));
    }

private:
    std::filesystem::path file_;
    int fd_ = -1;
};

class InputFile {
public:
    explicit InputFile(const std::filesystem::path& file) : file_(file) {
        fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) fail("cannot open");
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        if (end < 0) fail("cannot size");
        size_ = static_cast<std::uint64_t>(end);
    }
    ~InputFile() { ::close(fd_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::uint64_t size() const { return size_; }

    int fd() const { return fd_; }

    // Reads `out.size()` bytes at `offset`; what lies past the end reads as zeros.
    void read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
        std::fill(out.begin(), out.end(), 0);
        std::size_t done = 0;
        while (done < out.size() && offset + done < size_) {
            const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("cannot read");
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
    }

private:
    [[noreturn]] void fail(const char* what) const {
        throw StoreError(file_, std::string(what) + ": " + std::strerror(errno));
    }

    std::filesystem::path file_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

std::uint64_t round_down(std::uint64_t v, std::uint64_t granule) { return v / granule * granule; }
std::uint64_t round_up(std::uint64_t v, std::uint64_t granule) { return common::RoundUp(v, granule); }

}  // namespace

void scan_raw_image(const std::filesystem::path& file, std::uint64_t granule, const DataSink& data,
                    const ZeroSink& zeros) {
    const InputFile in(file);
    const std::uint64_t end = round_up(in.size(), granule);
    std::vector<std::uint8_t> chunk(kChunk);
    std::uint64_t at = 0;
    for (const ByteRange& range : data_ranges(in.fd(), file, 0, in.size())) {
        const std::uint64_t first = std::max(at, round_down(range.offset, granule));
        const std::uint64_t last = round_up(range.offset + range.length, granule);
        if (first > at) zeros(at, first - at);
        for (std::uint64_t offset = first; offset < last; offset += kChunk) {
            const std::span<std::uint8_t> part(
                chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, last - offset)));
            in.read_at(offset, part);
            if (all_zero(part))
                zeros(offset, part.size());
            else
                data(offset, part);
        }
        at = std::max(at, last);
    }
    if (end > at) zeros(at, end - at);
}

void write_raw_image(const std::filesystem::path& file, std::uint64_t size, const ByteSource& source) {
    write_raw_image(file, size, source, {ByteRange{0, size}});
}

void write_raw_image(const std::filesystem::path& file, std::uint64_t size, const ByteSource& source,
                     const std::vector<ByteRange>& ranges) {
    OutputFile out(file);
    // No longer than the longest range: a unit holding a few sectors is copied without
    // zeroing (and faulting in) a whole chunk.
    std::uint64_t longest = 0;
    for (const ByteRange& range : ranges)
        longest = std::max(longest, std::min(size, range.offset + range.length) - std::min(size, range.offset));
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, longest)));
    for (const ByteRange& range : ranges) {
        const std::uint64_t end = std::min(size, range.offset + range.length);
        for (std::uint64_t offset = range.offset; offset < end; offset += chunk.size()) {
            const std::span<std::uint8_t> part(
                chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - offset)));
            if (!source(offset, part))
                throw BenchError("cannot read the unit at byte " + std::to_string(offset) + " for " + file.string());
            if (!all_zero(part)) out.write_at(offset, part);
        }
    }
    out.finish(size);
}

std::vector<ByteRange> file_data_ranges(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw StoreError(file, std::string("cannot open: ") + std::strerror(errno));
    struct stat st {};
    std::vector<ByteRange> ranges;
    try {
        if (::fstat(fd, &st) != 0) throw StoreError(file, std::string("cannot stat: ") + std::strerror(errno));
        ranges = data_ranges(fd, file, 0, static_cast<std::uint64_t>(st.st_size));
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return ranges;
}

}  // namespace wqx::sim
