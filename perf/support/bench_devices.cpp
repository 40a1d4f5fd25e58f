#include "bench_devices.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <vector>

#include "sim/controller/persistent_device.h"

namespace wqx::perf {

namespace {

using sim::Direction;

bool Run(sim::PersistentDevice& c, std::vector<std::uint8_t> cdb, Direction direction,
         std::vector<std::uint8_t>& data) {
    cdb.resize(16);
    return c.execute(sim::Command{cdb, 0, direction, data}, sim::TransportInfo{}).good;
}

void PutBe(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// Reads the CID block, lets `change` edit it, writes it back, reloads the configuration
// and re-plugs the device.
template <typename Change>
bool Reconfigure(sim::Bench& bench, std::uint32_t id, Change change) {
    sim::PersistentDevice& c = bench.controller(id);
    std::vector<std::uint8_t> cid(2048), none;
    if (!Run(c, {0xF0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, Direction::In, cid)) return false;
    change(cid);
    if (!Run(c, {0xF1, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, Direction::Out, cid)) return false;
    if (!Run(c, {0xF0, 0x2C}, Direction::None, none)) return false;
    bench.replug(id);
    return true;
}

}  // namespace

// The size sits in the WPRO block (the CID's second sector), its low 16 bits in the CID,
// the reserved flag in the LUN configuration.
bool GiveReservedArea(sim::Bench& bench, std::uint32_t id, std::uint32_t reserved_sectors) {
    return Reconfigure(bench, id, [&](std::vector<std::uint8_t>& cid) {
        const std::uint8_t lun_config[7] = {0x00, 0x35 | 0x40, 0x50, 0x30, 0x30, 0x30, 0x30};
        std::copy(std::begin(lun_config), std::end(lun_config), cid.begin() + 377);
        PutBe(cid, 398, reserved_sectors & 0xFFFF, 2);
        PutBe(cid, 512 + 480, reserved_sectors, 4);
    });
}

bool MakeCdromOnly(sim::Bench& bench, std::uint32_t id) {
    return Reconfigure(bench, id, [](std::vector<std::uint8_t>& cid) {
        const std::uint8_t lun_config[7] = {0x00, 0x34, 0x34, 0x00, 0x00, 0x30, 0x30};
        std::copy(std::begin(lun_config), std::end(lun_config), cid.begin() + 377);
    });
}

void WriteRandomFile(const std::filesystem::path& file, std::uint64_t bytes) {
    std::vector<char> block(1u << 20);
    std::mt19937 random(7);
    for (auto& b : block) b = static_cast<char>(random());
    std::ofstream out(file, std::ios::binary);
    for (std::uint64_t done = 0; done < bytes; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), bytes - done)));
}

}  // namespace wqx::perf
