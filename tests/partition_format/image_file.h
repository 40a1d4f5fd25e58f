// Sparse image files as the formatter's unit, for the external validators and the
// benchmark.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "partition/sector_io.h"
#include "support/temp_dir.h"

namespace wqx::partition::testing {

using testsupport::TempDir;

// A sparse file of `sectors` sectors that stands for the unit from sector `base` on:
// unit sector base + i is file sector i; writes below `base` are dropped.
class ImageFile final : public SectorIo {
public:
    ImageFile(const std::filesystem::path& path, std::uint64_t sectors, std::uint32_t base = 0)
        : base_(base), sectors_(sectors) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(sectors * kSector)) != 0)
            throw std::system_error(errno, std::generic_category(), path.string());
    }
    ~ImageFile() override { ::close(fd_); }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    bool write(std::uint32_t lba, std::uint32_t count, const std::uint8_t* data) override {
        const std::uint64_t end = std::uint64_t{lba} + count;
        if (end <= base_) return true;
        const std::uint32_t skip = lba < base_ ? base_ - lba : 0;
        return transfer(lba + skip, count - skip, data + std::uint64_t{skip} * kSector, nullptr);
    }
    bool read(std::uint32_t lba, std::uint32_t count, std::uint8_t* data) override {
        return lba >= base_ && transfer(lba, count, nullptr, data);
    }
    // Pushes the writes to the disk, as a unit's flush would.
    void sync() { ::fsync(fd_); }

private:
    static constexpr std::uint64_t kSector = 512;

    // Writes from `out` or reads into `in`, whichever is given.
    bool transfer(std::uint32_t lba, std::uint32_t count, const std::uint8_t* out, std::uint8_t* in) {
        const std::uint64_t first = lba - base_;
        if (first + count > sectors_) return false;
        std::uint64_t done = 0;
        const std::uint64_t bytes = std::uint64_t{count} * kSector;
        while (done < bytes) {
            const auto at = static_cast<off_t>(first * kSector + done);
            const ssize_t n =
                out ? ::pwrite(fd_, out + done, bytes - done, at) : ::pread(fd_, in + done, bytes - done, at);
            if (n <= 0) return false;
            done += static_cast<std::uint64_t>(n);
        }
        return true;
    }

    int fd_ = -1;
    std::uint32_t base_;
    std::uint64_t sectors_;
};

// Every write goes to both units; reads come from the first.
class MirrorIo final : public SectorIo {
public:
    MirrorIo(SectorIo& first, SectorIo& second) : first_(first), second_(second) {}
    bool write(std::uint32_t lba, std::uint32_t count, const std::uint8_t* data) override {
        const bool a = first_.write(lba, count, data);
        const bool b = second_.write(lba, count, data);
        return a && b;
    }
    bool read(std::uint32_t lba, std::uint32_t count, std::uint8_t* data) override {
        return first_.read(lba, count, data);
    }

private:
    SectorIo& first_;
    SectorIo& second_;
};

}  // namespace wqx::partition::testing
