#include "sim/machine/raw_image.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/common/ceil_div.h"
#include "sim/machine/bench.h"
#include "sim/store/file_system.h"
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
    explicit OutputFile(const std::filesystem::path& file)
        : file_(file), handle_(open_file(file, OpenMode::ReplaceUser)) {
        if (!handle_) throw_system_error(file_, "cannot create");
    }

    void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
        if (!sim::write_at(handle_, bytes, offset)) throw_system_error(file_, "cannot write");
    }

    void finish(std::uint64_t size) {
        if (!set_size(handle_, size)) throw_system_error(file_, "cannot set the size of");
        if (!handle_.close()) throw_system_error(file_, "cannot close");
    }

private:
    std::filesystem::path file_;
    FileHandle handle_;
};

class InputFile {
public:
    explicit InputFile(const std::filesystem::path& file) : file_(file), handle_(open_file(file, OpenMode::ReadUser)) {
        if (!handle_) throw_system_error(file_, "cannot open");
        if (!end_offset(handle_, size_)) throw_system_error(file_, "cannot size");
    }

    std::uint64_t size() const { return size_; }

    const FileHandle& handle() const { return handle_; }

    // Reads `out.size()` bytes at `offset`; what lies past the end reads as zeros.
    void read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
        std::fill(out.begin(), out.end(), 0);
        std::size_t done = 0;
        while (done < out.size() && offset + done < size_) {
            const std::int64_t n = read_once_at(handle_, out.subspan(done), offset + done);
            if (n < 0) throw_system_error(file_, "cannot read");
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
    }

private:
    std::filesystem::path file_;
    FileHandle handle_;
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
    for (const ByteRange& range : data_ranges(in.handle(), file, 0, in.size())) {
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
    const FileHandle handle = open_file(file, OpenMode::ReadUser);
    if (!handle) throw_system_error(file, "cannot open");
    FileInfo info;
    if (!file_info(handle, info)) throw_system_error(file, "cannot stat");
    return data_ranges(handle, file, 0, info.size);
}

}  // namespace wqx::sim
