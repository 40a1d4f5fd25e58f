// Test support shared by the reserved-area, CD-ROM, identity and command-line tests:
// a bench fixture that also resets the library's state, and a helper that writes the
// layout fields of a partition mode straight into a bench device's configuration
// blocks (as the mode change leaves them) and plugs the device anew.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sim/machine/bench.h"
#include "tests/support/bench_fixture.h"

namespace wqx::test {

struct Layout {
    explicit Layout(int mode_ = 0, std::uint64_t reserved_ = 0, std::uint64_t public_ = 0, std::uint64_t security_ = 0,
                    std::string password_ = {})
        : mode(mode_),
          reserved(reserved_),
          public_sectors(public_),
          security_sectors(security_),
          password(std::move(password_)) {}

    int mode = 0;                        // partition mode 0-5
    std::uint64_t reserved = 0;          // reserved sectors (whole 1,024-sector units on older models)
    std::uint64_t public_sectors = 0;    // the second LUN's public part (modes 2, 3, 4)
    std::uint64_t security_sectors = 0;  // the security part (modes 1, 3, 4)
    std::string password;                // stored password; empty: none
};

// Writes the layout into the device's CID and WPRO blocks, makes the controller reload
// them and re-plugs it. The device's trace starts empty afterwards.
sim::BenchDevice ApplyLayout(sim::Bench& bench, std::uint32_t id, const Layout& layout);

// Lets `edit` change the device's CID block and its 512-byte WPRO block, stores both
// where the model keeps them, reloads and re-plugs. The trace starts empty afterwards.
using BlockEdit = std::function<void(std::vector<std::uint8_t>& cid, std::vector<std::uint8_t>& wpro)>;
sim::BenchDevice RewriteBlocks(sim::Bench& bench, std::uint32_t id, const BlockEdit& edit);

// The device's WPRO block (512 bytes) and CID block as stored.
std::vector<std::uint8_t> StoredWpro(sim::Bench& bench, std::uint32_t id);
std::vector<std::uint8_t> StoredCid(sim::Bench& bench, std::uint32_t id);

// `count` sectors of the device's reserved area from `lba`, read from the bench's files.
std::vector<std::uint8_t> StoredReservedSectors(sim::Bench& bench, std::uint32_t id, std::uint64_t lba,
                                                std::uint64_t count);

std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed);

// The commands of the trace with operation code `op` (all when 0).
std::vector<sim::TraceEntry> Commands(sim::Bench& bench, std::uint32_t id, std::uint8_t op = 0);

// Big-endian fields of a traced command block.
std::uint32_t CdbLba(const sim::TraceEntry& e);
std::uint16_t CdbCount(const sim::TraceEntry& e);

// A bench per test with the library's process-wide state reset before and after.
class DeviceFixture : public sim::BenchFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    sim::BenchDevice add_with_layout(sim::Model model, const Layout& layout, std::uint64_t capacity = 64ull * 2048);
    char letter_of(const sim::BenchDevice& d, std::size_t unit = 0) const { return d.letters.at(unit).letter; }
    // An older device of 128 MiB whose reserved area of `reserved` sectors holds an empty
    // hidden file system with a hex area of `hex` sectors; a test failure when it does not.
    sim::BenchDevice add_hidden_store(std::uint32_t reserved, std::uint32_t hex);
};

}  // namespace wqx::test
