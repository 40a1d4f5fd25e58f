// A bench with one device of each controller profile, and what the security tests
// read back from it: the block as the controller stores it, the commands it received
// and the unit's two views.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "access/access_state.h"
#include "security/wpro_block.h"
#include "sim/controller/persistent_device.h"
#include "tests/support/bench_fixture.h"
#include "wqx/security.h"

namespace wqx::security_test {

using Bytes = std::vector<std::uint8_t>;
using sim::Model;

inline constexpr Model kAllModels[] = {Model::Older, Model::Variant, Model::M4187, Model::M4190, Model::M4190QT};

inline std::string ModelParamName(const ::testing::TestParamInfo<Model>& info) {
    return "m" + std::string(sim::model_name(info.param));
}

// 17 bytes 0xFF: the console's logout, which no stored password matches.
inline const std::string kLogout(17, '\xFF');

inline constexpr std::uint64_t kCapacity = 128 * 2048;        // 128 MiB
inline constexpr std::uint64_t kSecuritySectors = 16 * 1024;  // 8 MiB

// The commands of the login protocol, as each family sends them.
struct Protocol {
    Bytes wpro_read;   // the block read
    Bytes wpro_write;  // the block write (family 9-15: the CID write)
    Bytes login;       // 0xF1 0x11 with its sector count
    std::uint32_t login_bytes;
    Bytes close;  // newer controllers after a mismatch; empty on older ones
    Bytes state;  // the login state query
};

// Where each family keeps the block, as the bench's controllers do.
enum class WproFamily {
    Older,         // one sector of its own
    Family9to15,   // sector 1 of the 2,048-byte CID block, sectors 2 and 3 copies of it
    Family16to18,  // two sectors of its own, the block in the second
};

inline WproFamily FamilyOf(Model m) {
    switch (m) {
    case Model::M4187:
    case Model::M4190:
        return WproFamily::Family9to15;
    case Model::M4190QT:
        return WproFamily::Family16to18;
    default:
        return WproFamily::Older;
    }
}

inline Protocol ProtocolOf(Model m) {
    switch (FamilyOf(m)) {
    case WproFamily::Family9to15:
        return {{0xF0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4},
                {0xF1, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4},
                {0xF1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                512,
                {0xF0, 0x2B},
                {0xF0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
    case WproFamily::Family16to18:
        return {{0xF0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
                {0xF1, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
                {0xF1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
                1024,
                {0xF1, 0xF0},
                {0xF0, 0x04, 0xFC, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
    case WproFamily::Older:
        break;
    }
    return {{0xF0, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
            {0xF1, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
            {0xF1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
            512,
            {},
            {0xF0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
}

// A command block of the trace against the expected leading bytes (the rest zero).
inline bool IsCommand(const sim::TraceEntry& e, const Bytes& expected) {
    if (expected.empty() || e.cdb.size() < expected.size()) return false;
    Bytes padded = expected;
    padded.resize(e.cdb.size(), 0);
    return e.cdb == padded;
}

inline std::string Hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (std::uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    return s;
}

// The typed text as the block holds it.
inline Bytes AsBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The bench's trace shows the non-zero bytes of a password as '*': from the byte after
// the length, over the length but at least the 14-byte field, within the carrier (a
// 512-byte sector, or the 32-byte login record when the length is at byte 1).
inline void MaskLikeTrace(std::uint8_t* sector, std::size_t length_at) {
    const std::size_t end = length_at == 1 ? 32 : 512;
    const std::size_t n = sector[length_at] == 255 ? end : std::max<std::size_t>(sector[length_at], 14);
    for (std::size_t i = length_at + 1; i <= length_at + n && i < end; ++i)
        if (sector[i] != 0) sector[i] = '*';
}

// The data of the login command for `password`, as the trace shows it, when the block
// was read as `block` (family 16-18: its second sector). Older controllers get the block
// with the password put in; newer ones the login record first.
inline Bytes ExpectedLoginData(WproFamily family, const Bytes& block, std::string_view password) {
    Bytes b = block;
    b[64] = 1;
    b[65] = static_cast<std::uint8_t>(password.size());
    std::copy(password.begin(), password.end(), b.begin() + 66);
    if (family == WproFamily::Older) {
        MaskLikeTrace(b.data(), 65);
        return b;
    }
    Bytes out = b;
    if (family == WproFamily::Family16to18) {
        out.assign(1024, 0);
        std::copy(block.begin(), block.end(), out.begin() + 512);
        MaskLikeTrace(out.data() + 512, 65);
    }
    std::copy(b.begin() + 64, b.begin() + 96, out.begin());
    MaskLikeTrace(out.data(), 65);
    MaskLikeTrace(out.data(), 1);
    return out;
}

// Where the public and the security region of the split unit start in the flat space.
struct Split {
    std::uint64_t public_start = 0;
    std::uint64_t security_start = 0;
};

class SecurityBench : public sim::BenchFixture, public ::testing::WithParamInterface<Model> {
protected:
    void SetUp() override {
        BenchFixture::SetUp();
        access::reset();
        sim::AddOptions options;
        options.model = GetParam();
        options.capacity_sectors = kCapacity;
        device_ = add_device(options);
        letter_ = device_.letters.front().letter;
    }

    void TearDown() override {
        access::reset();
        BenchFixture::TearDown();
    }

    Model model() const { return GetParam(); }
    WproFamily family() const { return FamilyOf(model()); }
    Protocol protocol() const { return ProtocolOf(model()); }
    char letter() const { return letter_; }
    sim::PersistentDevice& controller() { return bench().controller(device_.id); }

    // One command straight to the controller, past the host and the library.
    bool device_command(Bytes cdb, sim::Direction direction, Bytes& data) {
        cdb.resize(16, 0);
        sim::Command command{cdb, 0, direction, data};
        return controller().execute(command, sim::TransportInfo{}).good;
    }

    // The block as the controller stores it (the second sector on family 16-18).
    Bytes stored_block() {
        const sim::NvState nv = controller().nv_state();
        switch (family()) {
        case WproFamily::Family9to15:
            return Bytes(nv.cid.begin() + 512, nv.cid.begin() + 1024);
        case WproFamily::Family16to18:
            return Bytes(nv.wpro.begin() + 512, nv.wpro.begin() + 1024);
        case WproFamily::Older:
            break;
        }
        return Bytes(nv.wpro.begin(), nv.wpro.begin() + 512);
    }

    Bytes stored_field(std::size_t at, std::size_t size) {
        const Bytes block = stored_block();
        return Bytes(block.begin() + static_cast<std::ptrdiff_t>(at),
                     block.begin() + static_cast<std::ptrdiff_t>(at + size));
    }

    // Every stored sector that carries the block: 9-15 the CID's sectors 1-3, 16-18 both.
    std::vector<Bytes> stored_copies() {
        const sim::NvState nv = controller().nv_state();
        const Bytes& home = family() == WproFamily::Family9to15 ? nv.cid : nv.wpro;
        const std::size_t first = family() == WproFamily::Family9to15 ? 1 : 0;
        std::vector<Bytes> out;
        for (std::size_t s = first; (s + 1) * 512 <= home.size(); ++s)
            out.emplace_back(home.begin() + static_cast<std::ptrdiff_t>(s * 512),
                             home.begin() + static_cast<std::ptrdiff_t>((s + 1) * 512));
        return out;
    }

    // Stores `block` as the controller's block; on family 16-18 `first` (default: the
    // same block) goes into the sector before it.
    void plant_block(const Bytes& block, const Bytes* first = nullptr) {
        const Protocol p = protocol();
        Bytes data(family() == WproFamily::Family9to15    ? 2048
                   : family() == WproFamily::Family16to18 ? 1024
                                                                    : 512);
        Bytes read_cdb = p.wpro_read;
        ASSERT_TRUE(device_command(read_cdb, sim::Direction::In, data));
        switch (family()) {
        case WproFamily::Family9to15:
            for (std::size_t s = 1; s < 4; ++s) std::copy(block.begin(), block.end(), data.begin() + s * 512);
            break;
        case WproFamily::Family16to18:
            std::copy((first ? *first : block).begin(), (first ? *first : block).end(), data.begin());
            std::copy(block.begin(), block.end(), data.begin() + 512);
            break;
        case WproFamily::Older:
            std::copy(block.begin(), block.end(), data.begin());
            break;
        }
        ASSERT_TRUE(device_command(p.wpro_write, sim::Direction::Out, data));
    }

    // A block with a password set straight into the fields (flag 1).
    Bytes block_with_password(std::string_view password, std::string_view hint, std::size_t length) {
        Bytes block = stored_block();
        block[64] = 1;
        block[65] = static_cast<std::uint8_t>(length);
        std::fill(block.begin() + 66, block.begin() + 96, 0);
        std::copy_n(password.begin(), std::min<std::size_t>(password.size(), 14), block.begin() + 66);
        std::copy(hint.begin(), hint.end(), block.begin() + 80);
        return block;
    }

    // Gives the unit a public and a security region, as a mode change would, and has the
    // controller re-derive its units.
    Split split_unit() {
        Bytes block = stored_block();
        Split split;
        if (family() == WproFamily::Older) {
            block[499] = 'Z';
            const std::uint32_t units = static_cast<std::uint32_t>(kSecuritySectors / 1024);
            block[482] = static_cast<std::uint8_t>(units >> 8);
            block[483] = static_cast<std::uint8_t>(units);
            put_be32(block, 500, static_cast<std::uint32_t>(kCapacity - kSecuritySectors));
            split = {kSecuritySectors, 0};
        } else {
            put_be32(block, 484, static_cast<std::uint32_t>(kSecuritySectors));
            split = {0, kCapacity - kSecuritySectors};
        }
        plant_block(block);
        Bytes none;
        EXPECT_TRUE(device_command({0xF0, 0x2C}, sim::Direction::None, none));
        EXPECT_EQ(controller().units().size(), 1u);
        EXPECT_TRUE(controller().units().front().security.has_value());
        return split;
    }

    // The device's commands since the last clear (events like plug and lock left out).
    std::vector<sim::TraceEntry> commands() {
        std::vector<sim::TraceEntry> out;
        for (auto& e : controller().trace())
            if (e.note.empty()) out.push_back(e);
        return out;
    }

    void clear_trace() {
        controller().clear_trace();
        host().clock().clear_sleeps();
    }

    // Sector 0 of the unit as the host reads it now.
    Bytes first_sector() { return read_blocks(letter(), 0, 1); }
    Bytes flat_sector(std::uint64_t sector) {
        Bytes out(512);
        EXPECT_TRUE(controller().read_flat(sector, out));
        return out;
    }

    static Bytes marker(std::string_view text) {
        Bytes sector(512, 0);
        std::copy(text.begin(), text.end(), sector.begin());
        return sector;
    }

    static void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }

    int set_password(const char* old_password, const char* new_password, const char* hint) {
        return ChangePassword(old_password, new_password, hint, letter());
    }

private:
    sim::BenchDevice device_;
    char letter_ = 0;
};

}  // namespace wqx::security_test
