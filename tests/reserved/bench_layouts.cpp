#include "tests/reserved/bench_layouts.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <random>

#include "access/access_state.h"
#include "sim/controller/persistent_device.h"
#include "wqx/reserved.h"

namespace wqx::test {

namespace {

using sim::Model;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSector = 512;
constexpr std::size_t kLunConfig = 377;
constexpr std::size_t kLunConfigMirror = 504;  // 4190qt: the LUN configuration in the WPRO block

// The LUN configuration bytes the mode change writes on the newer models, per mode.
constexpr std::array<std::array<std::uint8_t, 7>, 6> kNewerLunConfig{{
    {0x00, 0x35, 0x50, 0x30, 0x30, 0x30, 0x30},
    {0x00, 0x3D, 0x30, 0x30, 0x30, 0x30, 0x30},
    {0x01, 0x3D, 0x14, 0x30, 0x30, 0x30, 0x30},
    {0x01, 0x3D, 0x30, 0x30, 0x30, 0x30, 0x30},
    {0x01, 0x3D, 0x34, 0x30, 0x30, 0x30, 0x30},
    {0x00, 0x34, 0x34, 0x00, 0x00, 0x30, 0x30},
}};

bool IsNewer(Model m) { return m == Model::M4187 || m == Model::M4190 || m == Model::M4190QT; }
// The three mode tests overlap without matching: mode 5 has a CD-ROM but not two LUNs, and mode 3
// has two LUNs but no CD-ROM, so none can stand in for another.
bool HasSecurity(int mode) { return mode == 1 || mode == 3 || mode == 4; }
bool HasCdrom(int mode) { return mode == 2 || mode == 4 || mode == 5; }
bool HasTwoLuns(int mode) { return mode >= 2 && mode <= 4; }

// Keeps the low 16 bits and drops the rest: 0x12345 is stored as 23 45. PutBe32 relies on this for
// its lower half.
void PutBe16(Bytes& b, std::size_t at, std::uint64_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

void PutBe32(Bytes& b, std::size_t at, std::uint64_t v) {
    PutBe16(b, at, v >> 16);
    PutBe16(b, at + 2, v);
}

// An empty password leaves the block as it was, so one already stored there is not erased. At most
// 14 characters are copied, into bytes 66 to 79.
void PutPassword(Bytes& wpro, const std::string& password) {
    if (password.empty()) return;
    wpro[64] = 1;
    wpro[65] = static_cast<std::uint8_t>(password.size());
    std::copy_n(password.begin(), std::min<std::size_t>(password.size(), 14), wpro.begin() + 66);
}

// Newer models: the LUN configuration, and sizes in sectors in the WPRO block.
void NewerFields(const Layout& l, Bytes& cid, Bytes& wpro, Bytes& lun_config) {
    // at() throws for a mode outside 0 to 5; a negative mode becomes a huge index and throws too.
    const auto& config = kNewerLunConfig.at(static_cast<std::size_t>(l.mode));
    lun_config.assign(config.begin(), config.end());
    // A device with reserved sectors carries one more bit in the second byte: mode 0 goes from
    // 0x35 to 0x75.
    if (l.reserved != 0) lun_config[1] |= 0x40;
    wpro[0] = l.mode != 0 ? 1 : 0;
    PutBe32(wpro, 480, l.reserved);
    // The first size field changes meaning with the mode: the security part in mode 1, the public
    // part in modes 2 to 4, and zero in modes 0 and 5.
    const std::uint64_t a = l.mode == 1 ? l.security_sectors : HasTwoLuns(l.mode) ? l.public_sectors : 0;
    PutBe32(wpro, 484, a);
    PutBe32(wpro, 488, l.mode == 3 || l.mode == 4 ? l.security_sectors : 0);
    // Just the low 16 bits fit here: 131072 reserved sectors leave 0 in this field, while the WPRO
    // block above holds the full number.
    PutBe16(cid, 398, l.reserved & 0xFFFF);
}

// Older models: reserved size and CD-ROM flag in the CID block, sizes in 1,024-sector
// units (and the public size in sectors) in the WPRO block.
void OlderFields(const Layout& l, std::uint64_t space, Bytes& cid, Bytes& wpro) {
    // 131072 reserved sectors are stored as 128 units. A size that is not a multiple of 1,024 is
    // rounded down.
    PutBe16(cid, 398, l.reserved / 1024);
    cid[397] = l.mode == 3 || l.mode == 4 ? 2 : 0;
    cid[402] = HasCdrom(l.mode) ? 1 : 0;
    wpro[480] = HasTwoLuns(l.mode) ? 2 : 0;
    wpro[481] = 0;
    // Mode 2 has no security part, so its public size takes this field. The unit count is split,
    // low half at 482 and high half at 488: 65536 sectors give 64 and 0.
    const std::uint64_t units = (l.mode == 2 ? l.public_sectors : l.security_sectors) / 1024;
    PutBe16(wpro, 482, units & 0xFFFF);
    PutBe16(wpro, 488, units >> 16);
    wpro[499] = HasSecurity(l.mode) ? 'Z' : 0;
    // In mode 1 the public part is whatever the security part leaves of the space outside the
    // reserved area. Modes 3 and 4 give it explicitly; the others store 0.
    const std::uint64_t pub = l.mode == 1 ? space - l.security_sectors : HasSecurity(l.mode) ? l.public_sectors : 0;
    PutBe32(wpro, 500, pub);
}

// Callers list just the leading command bytes; the resize fills the block up to 16 with zeros. The
// result tells whether the device accepted the command.
bool Run(sim::PersistentDevice& c, std::vector<std::uint8_t> cdb, sim::Direction direction, Bytes& data) {
    cdb.resize(16);
    const sim::Command command{cdb, 0, direction, data};
    return c.execute(command, sim::TransportInfo{}).good;
}

void WriteBlocks(sim::PersistentDevice& c, Model model, Bytes& cid, Bytes& wpro) {
    switch (model) {
    case Model::Older:
    case Model::Variant:
        EXPECT_TRUE(Run(c, {0xF1, 0x03, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 1}, sim::Direction::Out, cid));
        EXPECT_TRUE(Run(c, {0xF1, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, sim::Direction::Out, wpro));
        return;
    case Model::M4187:
    case Model::M4190:
        // No separate WPRO write here: StoreWpro has already placed that block in sectors 1 to 3
        // of the CID, so it travels along.
        EXPECT_TRUE(Run(c, {0xF1, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, sim::Direction::Out, cid));
        return;
    case Model::M4190QT:
        EXPECT_TRUE(Run(c, {0xF1, 0x41, 0x40, 0, 0, 0, 0, 0x55, 0x20, 0, 0, 2}, sim::Direction::Out, cid));
        EXPECT_TRUE(Run(c, {0xF1, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, sim::Direction::Out, wpro));
        return;
    }
}

// Where the model keeps the 512-byte WPRO block inside its stored blocks.
std::pair<Bytes*, std::size_t> WproHome(Model model, sim::NvState& nv) {
    switch (model) {
    case Model::M4187:
    case Model::M4190:
        return {&nv.cid, kSector};
    case Model::M4190QT:
        return {&nv.wpro, kSector};
    default:
        return {&nv.wpro, 0};
    }
}

// Overwrites in place and does not grow the target, which must already hold sector + 1 whole
// sectors.
void CopyTo(const Bytes& block, Bytes& to, std::size_t sector) {
    std::copy(block.begin(), block.end(), to.begin() + static_cast<std::ptrdiff_t>(sector * kSector));
}

// The block goes to every sector that carries it: sectors 1-3 of the 4187/4190 CID;
// both sectors of the 4190qt WPRO block and the second sector of its CID.
void StoreWpro(Model model, sim::NvState& nv, const Bytes& wpro) {
    switch (model) {
    case Model::M4187:
    case Model::M4190:
        for (std::size_t s = 1; s < 4; ++s) CopyTo(wpro, nv.cid, s);
        return;
    case Model::M4190QT:
        CopyTo(wpro, nv.wpro, 0);
        CopyTo(wpro, nv.wpro, 1);
        CopyTo(wpro, nv.cid, 1);
        return;
    default:
        CopyTo(wpro, nv.wpro, 0);
        return;
    }
}

}  // namespace

sim::BenchDevice RewriteBlocks(sim::Bench& bench, std::uint32_t id, const BlockEdit& edit) {
    const Model model = bench.device(id)->identity.model;
    sim::PersistentDevice& c = bench.controller(id);
    // A copy: the device keeps its old blocks until WriteBlocks sends the changed ones.
    sim::NvState nv = c.nv_state();
    auto [home, at] = WproHome(model, nv);
    Bytes wpro(home->begin() + static_cast<std::ptrdiff_t>(at),
               home->begin() + static_cast<std::ptrdiff_t>(at + kSector));
    edit(nv.cid, wpro);
    // Runs after the edit and overwrites the CID sectors that mirror the WPRO block. Changes the
    // edit makes to those CID sectors are lost; they have to be made in `wpro`.
    StoreWpro(model, nv, wpro);
    WriteBlocks(c, model, nv.cid, nv.wpro);
    Bytes none;
    // The reload has to follow the writes, or the controller would go on with the old
    // configuration.
    EXPECT_TRUE(Run(c, {0xF0, 0x2C}, sim::Direction::None, none));
    // Re-plugging comes before the trace is cleared, so that commands sent while the host finds
    // the device again do not show up in a test's counts.
    sim::BenchDevice plugged = bench.replug(id);
    c.clear_trace();
    return plugged;
}

sim::BenchDevice ApplyLayout(sim::Bench& bench, std::uint32_t id, const Layout& layout) {
    const sim::BenchDevice device = *bench.device(id);
    const Model model = device.identity.model;
    return RewriteBlocks(bench, id, [&](Bytes& cid, Bytes& wpro) {
        PutPassword(wpro, layout.password);
        if (!IsNewer(model)) {
            OlderFields(layout, device.identity.capacity_sectors - layout.reserved, cid, wpro);
            return;
        }
        Bytes lun_config;
        NewerFields(layout, cid, wpro, lun_config);
        std::copy(lun_config.begin(), lun_config.end(), cid.begin() + kLunConfig);
        if (model == Model::M4190QT) std::copy(lun_config.begin(), lun_config.end(), wpro.begin() + kLunConfigMirror);
    });
}

std::vector<std::uint8_t> StoredWpro(sim::Bench& bench, std::uint32_t id) {
    sim::NvState nv = bench.controller(id).nv_state();
    auto [home, at] = WproHome(bench.device(id)->identity.model, nv);
    return Bytes(home->begin() + static_cast<std::ptrdiff_t>(at),
                 home->begin() + static_cast<std::ptrdiff_t>(at + kSector));
}

std::vector<std::uint8_t> StoredCid(sim::Bench& bench, std::uint32_t id) { return bench.controller(id).nv_state().cid; }

std::vector<std::uint8_t> StoredReservedSectors(sim::Bench& bench, std::uint32_t id, std::uint64_t lba,
                                                std::uint64_t count) {
    const sim::DeviceIdentity identity = bench.device(id)->identity;
    const std::uint64_t r = sim::reserved_sectors(identity, bench.controller(id).nv_state());
    Bytes bytes(count * kSector);
    std::ifstream media(bench.dir() / "devices" / std::to_string(id) / "media.img", std::ios::binary);
    // The reserved area is the tail of the medium. With 131072 sectors, 1024 of them reserved,
    // sector 0 of the area is sector 130048 of the image.
    media.seekg(static_cast<std::streamoff>((identity.capacity_sectors - r + lba) * kSector));
    media.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read or a missing file gives an empty result, so a comparison fails instead of
    // matching the zeros the buffer started with.
    if (!media) bytes.clear();
    return bytes;
}

// The same size and seed give the same bytes again, so a failing test can be repeated.
std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(generator));
    return bytes;
}

std::vector<sim::TraceEntry> Commands(sim::Bench& bench, std::uint32_t id, std::uint8_t op) {
    std::vector<sim::TraceEntry> out;
    for (auto& e : bench.controller(id).trace()) {
        // Entries without command bytes are passed over, which makes cdb[0] valid below.
        if (e.cdb.empty()) continue;
        if (op == 0 || e.cdb[0] == op) out.push_back(std::move(e));
    }
    return out;
}

// Bytes 2 to 5, so the command must have at least six bytes: 00 00 01 2C gives 300.
std::uint32_t CdbLba(const sim::TraceEntry& e) {
    return std::uint32_t{e.cdb[2]} << 24 | std::uint32_t{e.cdb[3]} << 16 | std::uint32_t{e.cdb[4]} << 8 | e.cdb[5];
}

// Bytes 7 and 8, so at least nine command bytes are needed: 00 80 gives 128.
std::uint16_t CdbCount(const sim::TraceEntry& e) { return static_cast<std::uint16_t>(e.cdb[7] << 8 | e.cdb[8]); }

// The reset follows the base set-up here and precedes the base teardown below, so the library's
// state is cleared while the bench exists.
void DeviceFixture::SetUp() {
    BenchFixture::SetUp();
    access::reset();
}

void DeviceFixture::TearDown() {
    access::reset();
    BenchFixture::TearDown();
}

sim::BenchDevice DeviceFixture::add_with_layout(sim::Model model, const Layout& layout, std::uint64_t capacity) {
    sim::AddOptions options;
    options.model = model;
    options.capacity_sectors = capacity;
    const sim::BenchDevice d = add_device(options);
    return ApplyLayout(bench(), d.id, layout);
}

sim::BenchDevice DeviceFixture::add_hidden_store(std::uint32_t reserved, std::uint32_t hex) {
    const sim::BenchDevice d = add_with_layout(sim::Model::Older, Layout(0, reserved), 128ull * 2048);
    EXPECT_EQ(FSFormatDisk(hex, letter_of(d)), 1);
    return d;
}

}  // namespace wqx::test
