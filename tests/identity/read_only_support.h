// What the read-only tests look at: the stored blocks, writes to a unit, and the
// commands that change the configuration.
#pragma once

#include <gtest/gtest.h>

#include "tests/reserved/bench_layouts.h"

namespace wqx::test {

constexpr std::uint64_t kCapacity = 8 * 2048;  // 8 MiB
constexpr char kPassword[] = "pw1234";

// A bit of a stored block: the CID block, or the WPRO block as the model stores it.
struct StoredBit {
    enum Block { Cid, Wpro } block;
    std::size_t offset;
    std::uint8_t mask;
};

inline sim::NvState FlipBits(sim::NvState nv, const std::vector<StoredBit>& bits) {
    for (const StoredBit& b : bits) {
        auto& block = b.block == StoredBit::Cid ? nv.cid : nv.wpro;
        block.at(b.offset) ^= b.mask;
    }
    return nv;
}

inline bool SameBlocks(const sim::NvState& a, const sim::NvState& b) { return a.cid == b.cid && a.wpro == b.wpro; }

class ReadOnlyFixture : public DeviceFixture {
protected:
    sim::NvState stored(const sim::BenchDevice& d) { return bench().controller(d.id).nv_state(); }

    // A one-sector write to the unit of `letter`; the device's answer.
    bool writable(char letter) { return write_blocks(letter, 0, std::vector<std::uint8_t>(512, 0x5A)); }

    // Commands that rewrite or reload the configuration.
    std::size_t configuration_commands(const sim::BenchDevice& d) {
        std::size_t n = 0;
        for (const auto& e : Commands(bench(), d.id))
            if (e.cdb[0] == 0xF1 || (e.cdb[0] == 0xF0 && e.cdb[1] == 0x2C)) ++n;
        return n;
    }

    bool security_open(const sim::BenchDevice& d) { return bench().controller(d.id).ram_state().security_open; }
};

}  // namespace wqx::test
