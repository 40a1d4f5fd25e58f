// A unit in memory that records every transfer and fails the ones a test chooses.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "partition/fat_sectors.h"
#include "partition/sector_io.h"

namespace wqx::partition::testing {

struct Transfer {
    bool write = true;
    std::uint32_t lba = 0;
    std::uint32_t count = 0;
    bool operator==(const Transfer&) const = default;
};

inline Transfer W(std::uint32_t lba, std::uint32_t count) { return {true, lba, count}; }
inline Transfer R(std::uint32_t lba, std::uint32_t count) { return {false, lba, count}; }

class RecordingIo final : public SectorIo {
public:
    // Writes that start at one of these sectors fail and store nothing.
    std::set<std::uint32_t> failing_writes;
    // The first write that starts at this sector reports success but stores nothing.
    std::uint32_t lost_write = kNone;
    bool reads_fail = false;

    std::vector<Transfer> log;

    bool write(std::uint32_t lba, std::uint32_t count, const std::uint8_t* data) override {
        log.push_back(W(lba, count));
        if (failing_writes.count(lba) != 0) return false;
        if (lba == lost_write) {
            lost_write = kNone;
            return true;
        }
        for (std::uint32_t i = 0; i < count; ++i) store(lba + i, data + std::size_t{i} * kSectorSize);
        return true;
    }

    bool read(std::uint32_t lba, std::uint32_t count, std::uint8_t* data) override {
        log.push_back(R(lba, count));
        if (reads_fail) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            const Sector s = sector(lba + i);
            std::memcpy(data + std::size_t{i} * kSectorSize, s.data(), kSectorSize);
        }
        return true;
    }

    // The unit's sector as last written; never-written sectors read as zeros.
    Sector sector(std::uint32_t lba) const {
        const auto it = sectors_.find(lba);
        return it == sectors_.end() ? Sector{} : it->second;
    }

    std::vector<Transfer> writes() const {
        std::vector<Transfer> w;
        std::copy_if(log.begin(), log.end(), std::back_inserter(w), [](const Transfer& t) { return t.write; });
        return w;
    }

    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

private:
    // Only sectors that are not all zero are kept, so large FATs cost little.
    void store(std::uint32_t lba, const std::uint8_t* bytes) {
        Sector s;
        std::memcpy(s.data(), bytes, kSectorSize);
        if (std::all_of(s.begin(), s.end(), [](std::uint8_t b) { return b == 0; }))
            sectors_.erase(lba);
        else
            sectors_[lba] = s;
    }

    std::map<std::uint32_t, Sector> sectors_;
};

}  // namespace wqx::partition::testing
