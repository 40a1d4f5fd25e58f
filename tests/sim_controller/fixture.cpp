/*
 * Drives a simulated controller from the host side: small builders make 16-byte command blocks,
 * Dev passes them to its firmware, and the higher helpers read, change and write back the CID and
 * WPRO blocks in the form each command set wants. Helpers built on answer or require throw when a
 * command is refused, while in, out, none, login and write_blocks hand back the Outcome of their
 * command so a test can check it. A new partition layout goes through apply_mode, which edits both
 * blocks, writes them and ends with the reload.
 */
#include "fixture.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace wqx::sim::testing {
namespace {

void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Both ends are included, so the end iterator needs the + 1: zero(b, 480, 499) clears 20 bytes.
void zero(Bytes& b, std::size_t first, std::size_t last_inclusive) {
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(first),
              b.begin() + static_cast<std::ptrdiff_t>(last_inclusive + 1), 0);
}

// Throwing also stops helpers that return a value, where a gtest ASSERT can't be used because it
// needs a void function.
void require(const Outcome& o, const char* what) {
    if (!o.good) throw std::runtime_error(std::string(what) + " was refused");
}

// LUN configuration per mode, as the mode change writes it on newer controllers.
constexpr std::array<std::array<std::uint8_t, 7>, 6> kLunConfig{{
    {0x00, 0x35, 0x50, 0x30, 0x30, 0x30, 0x30},
    {0x00, 0x3D, 0x30, 0x30, 0x30, 0x30, 0x30},
    {0x01, 0x3D, 0x14, 0x30, 0x30, 0x30, 0x30},
    {0x01, 0x3D, 0x30, 0x30, 0x30, 0x30, 0x30},
    {0x01, 0x3D, 0x34, 0x30, 0x30, 0x30, 0x30},
    {0x00, 0x34, 0x34, 0x00, 0x00, 0x30, 0x30},
}};

}  // namespace

Cdb cdb(std::uint8_t op, std::uint8_t sub, std::initializer_list<std::pair<int, int>> bytes) {
    // Starts zero-filled, so a byte that no pair names is sent as 0. Indexes aren't checked and
    // must stay below 16.
    Cdb c{};
    c[0] = op;
    c[1] = sub;
    for (const auto& [i, v] : bytes) c[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    return c;
}

Cdb rw10(std::uint8_t op, std::uint32_t lba, std::uint16_t count) {
    // The LBA goes big-endian into bytes 2 to 5 and the count into 7 and 8; byte 6 stays 0. For
    // example, lba 0x00123456 gives 00 12 34 56.
    return cdb(op, 0,
               {{2, lba >> 24},
                {3, (lba >> 16) & 0xFF},
                {4, (lba >> 8) & 0xFF},
                {5, lba & 0xFF},
                {7, count >> 8},
                {8, count & 0xFF}});
}

Cdb reserved_cmd(std::uint8_t op, std::uint32_t lba, std::uint16_t count) { return rw10(op, lba, count); }

std::string model_param_name(Model m) { return "m" + std::string(model_name(m)); }

Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    // i * 7 alone repeats every 256 bytes, which would make all sectors equal. Adding i >> 9
    // shifts each 512-byte sector by one, so a swapped or misplaced sector shows up in a
    // comparison.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
    return b;
}

// Members are built in the order of their declaration, so fw has to stay last: it is handed the
// four others.
Dev::Dev(Model m, std::uint64_t n, Signature s)
    : id{m, n, "SN0001", s}, nv(factory_state(id)), medium(n), fw(id, nv, ram, medium) {}

Outcome Dev::in(const Cdb& c, std::span<std::uint8_t> buf, std::uint8_t lun) {
    return fw.execute(Command{c, lun, Direction::In, buf});
}

Outcome Dev::out(const Cdb& c, Bytes data, std::uint8_t lun) {
    return fw.execute(Command{c, lun, Direction::Out, data});
}

Outcome Dev::none(const Cdb& c, std::uint8_t lun) { return fw.execute(Command{c, lun, Direction::None, {}}); }

Bytes Dev::answer(const Cdb& c, std::size_t n, std::uint8_t lun) {
    Bytes b(n);
    require(in(c, b, lun), "a data-in command");
    return b;
}

Cdb Dev::cid_query(std::uint8_t attempt) {
    // The query echoes values the device itself reports: two bytes of one answer, and 0x30 or 0x10
    // depending on bit 0x20 of byte 292 of the other. Both reads must therefore come first.
    const Bytes flash = answer(cdb(0xF0, 0x06, {{11, 1}}), 512);
    const Bytes sfr = answer(cdb(0xF0, 0x03, {{11, 1}}), 512);
    return cdb(0xF0, 0x01,
               {{2, flash[258]},
                {3, flash[259]},
                {5, attempt},
                {7, (sfr[292] & 0x20) != 0 ? 0x30 : 0x10},
                {9, 0x32},
                {11, 3}});
}

Bytes Dev::read_cid() {
    if (qt()) {
        // The answer is three sectors long, but the block that write_cid sends back is two, so the
        // last 512 bytes are dropped.
        Bytes b = answer(cid_query(0), 1536);
        b.resize(1024);
        return b;
    }
    return older() ? answer(cdb(0xF0, 0x02, {{11, 1}}), 512) : answer(cdb(0xF0, 0x02, {{11, 4}}), 2048);
}

void Dev::write_cid(const Bytes& block) {
    // Byte 11 is the sector count and must match the block: 2 for 1024 bytes, 1 for 512, 4 for
    // 2048. These are the sizes read_cid returns.
    const Cdb c = qt()      ? cdb(0xF1, 0x41, {{2, 0x40}, {7, 0x55}, {8, 0x20}, {11, 2}})
                  : older() ? cdb(0xF1, 0x03, {{8, 0x20}, {11, 1}})
                            : cdb(0xF1, 0x03, {{11, 4}});
    require(out(c, block), "the CID write");
}

Bytes Dev::read_wpro() {
    if (older()) return answer(cdb(0xF0, 0x05, {{11, 1}}), 512);
    // Outside the older set the block is taken from the second sector of a longer answer, hence
    // bytes 512 to 1023 below.
    const Bytes b = qt() ? answer(cdb(0xF0, 0x10, {{11, 2}}), 1024) : read_cid();
    return Bytes(b.begin() + 512, b.begin() + 1024);
}

void Dev::write_wpro(const Bytes& block) {
    if (older()) {
        require(out(cdb(0xF1, 0x10, {{11, 1}}), block), "the WPRO write");
    } else if (qt()) {
        // This set takes the block twice in one 1024-byte transfer.
        Bytes two(block);
        two.insert(two.end(), block.begin(), block.end());
        require(out(cdb(0xF1, 0x10, {{11, 2}}), two), "the WPRO write");
    } else {
        // Here the block lives in sectors 1 to 3 of the CID block, so the whole CID is read and
        // rewritten to keep sector 0. The block must be exactly 512 bytes.
        Bytes c = read_cid();
        for (std::size_t s = 1; s < 4; ++s)
            std::copy(block.begin(), block.end(), c.begin() + static_cast<std::ptrdiff_t>(512 * s));
        write_cid(c);
    }
}

void Dev::reload() { require(in(cdb(0xF0, 0x2C), {}), "the reload"); }

Outcome Dev::login(std::string_view password) {
    Bytes block = read_wpro();
    block.resize(512 + 64);  // room for a long password past the block's end
    block[64] = 1;
    block[65] = static_cast<std::uint8_t>(password.size());
    std::copy(password.begin(), password.end(), block.begin() + 66);
    block.resize(512);
    if (older()) return out(cdb(0xF1, 0x11, {{11, 1}}), block);
    const Bytes stored = read_wpro();
    // Newer sets expect the entry at the start of the sector. For "pw", bytes 64 to 67 hold 1, 2,
    // 'p', 'w' and are copied to bytes 0 to 3.
    std::copy(block.begin() + 64, block.begin() + 96, block.begin());
    if (!qt()) return out(cdb(0xF1, 0x11, {{11, 1}}), block);
    // The QT form is one sector with just the 32-byte entry, followed by the stored block as it
    // was before the password went in.
    std::fill(block.begin() + 32, block.end(), 0);
    block.insert(block.end(), stored.begin(), stored.end());
    return out(cdb(0xF1, 0x11, {{11, 2}}), block);
}

void Dev::logout() {
    // The older set closes through the login command itself, with 17 bytes of 0xFF as the
    // password.
    if (older())
        require(login(std::string(17, '\xFF')), "the logout");
    else if (qt())
        require(out(cdb(0xF1, 0xF0), {}), "the close");
    else
        require(in(cdb(0xF0, 0x2B), {}), "the close");
}

bool Dev::reported_open() {
    if (older()) return answer(cdb(0xF0, 0x04, {{11, 1}}), 512)[510] != 0;
    if (qt()) return (answer(cdb(0xF0, 0x04, {{2, 0xFC}, {11, 1}}), 512)[15] & 0x40) != 0;
    return answer(cdb(0xF0, 0x40, {{11, 1}}), 512)[0] != 0;
}

void Dev::set_password(std::string_view password) {
    Bytes block = read_wpro();
    block[64] = 1;
    block[65] = static_cast<std::uint8_t>(password.size());
    // Clears the old password first, so a shorter new one leaves no tail behind it.
    zero(block, 66, 79);
    std::copy_n(password.begin(), std::min<std::size_t>(password.size(), 14), block.begin() + 66);
    write_wpro(block);
}

void Dev::apply_newer(int mode, const Sizes& s, Bytes& cid, Bytes& wpro) {
    zero(wpro, 480, 499);
    put_be32(wpro, 480, s.reserved);
    // The mode indexes the table directly and must be 0 to 5. The seven bytes land in 377 to 383,
    // so read-only flags set there earlier are overwritten.
    std::copy(kLunConfig[static_cast<std::size_t>(mode)].begin(), kLunConfig[static_cast<std::size_t>(mode)].end(),
              cid.begin() + 377);
    if (s.reserved != 0) cid[378] |= 0x40;
    if (mode == 1 || mode == 3 || mode == 4) {
        wpro[64] = 1;
        wpro[65] = 4;
        std::copy_n("1234", 4, wpro.begin() + 66);
    }
    switch (mode) {
    case 0:
        zero(wpro, 64, 79);
        zero(wpro, 484, 495);
        break;
    case 1:
        put_be32(wpro, 484, s.sec);
        break;
    case 2:
        zero(wpro, 64, 479);
        put_be32(wpro, 484, s.pub);
        break;
    case 3:
    case 4:
        put_be32(wpro, 484, s.pub);
        put_be32(wpro, 488, s.sec);
        break;
    default:
        zero(wpro, 64, 479);
        put_be32(wpro, 484, 0);
        break;
    }
    if (mode != 0 && mode != 5) wpro[0] = 1;
    // Only the low 16 bits fit here, in sectors: 2048 is stored as 08 00.
    cid[398] = static_cast<std::uint8_t>(s.reserved >> 8);
    cid[399] = static_cast<std::uint8_t>(s.reserved);
    if (qt()) {
        // Runs last because it mirrors finished data: the configuration into the WPRO block, then
        // that block into sector 1 of the CID.
        std::copy(cid.begin() + 377, cid.begin() + 384, wpro.begin() + 504);
        std::copy(wpro.begin(), wpro.end(), cid.begin() + 512);
    }
}

void Dev::apply_older(int mode, const Sizes& s, Bytes& cid, Bytes& wpro) {
    // Sizes in units of 1024 sectors are split over two places, the high half at 488 and the low
    // half at 482. 543744 sectors are 531 units, 0x0213, so 482 gets 02 and 483 gets 13.
    auto put_units = [&](std::uint32_t v) {
        wpro[488] = static_cast<std::uint8_t>(v >> 24);
        wpro[489] = static_cast<std::uint8_t>(v >> 16);
        wpro[482] = static_cast<std::uint8_t>(v >> 8);
        wpro[483] = static_cast<std::uint8_t>(v);
    };
    cid[402] = 0;
    cid[397] = 0;
    // Must come before the switch, which fills parts of this range. Byte 504 with the read-only
    // flags lies outside and survives.
    zero(wpro, 480, 503);
    switch (mode) {
    case 0:
        zero(wpro, 64, 479);
        break;
    case 1:
        wpro[499] = 'Z';
        put_units(s.sec / 1024);
        put_be32(wpro, 500, s.pub);
        wpro[64] = 1;
        break;
    case 2:
        zero(wpro, 64, 479);
        cid[402] = 1;
        wpro[480] = 2;
        put_units(s.pub / 1024);
        break;
    case 3:
    case 4:
        cid[397] = 2;
        if (mode == 4) cid[402] = 1;
        wpro[64] = 1;
        wpro[480] = 2;
        wpro[499] = 'Z';
        put_units(s.sec / 1024);
        put_be32(wpro, 500, s.pub);
        break;
    default:
        zero(wpro, 64, 479);
        cid[402] = 1;
        break;
    }
    cid[398] = static_cast<std::uint8_t>((s.reserved / 1024) >> 8);
    cid[399] = static_cast<std::uint8_t>(s.reserved / 1024);
}

void Dev::apply_mode(int mode, const Sizes& s) {
    Bytes cid = read_cid();
    Bytes wpro = read_wpro();
    if (older())
        apply_older(mode, s, cid, wpro);
    else
        apply_newer(mode, s, cid, wpro);
    // With this set both blocks travel in one CID write, so write_wpro isn't called below.
    if (!older() && !qt())
        for (std::size_t sector = 1; sector < 4; ++sector)
            std::copy(wpro.begin(), wpro.end(), cid.begin() + static_cast<std::ptrdiff_t>(512 * sector));
    write_cid(cid);
    if (older() || qt()) write_wpro(wpro);
    reload();
}

Outcome Dev::write_blocks(std::uint8_t lun, std::uint32_t lba, const Bytes& data) {
    // The block size is asked for because it differs by unit, 512 or 2048. The data should be a
    // whole number of blocks, or its length won't match the count.
    const std::uint32_t bs = capacity(lun).second;
    return out(rw10(0x2A, lba, static_cast<std::uint16_t>(data.size() / bs)), data, lun);
}

Bytes Dev::read_blocks(std::uint8_t lun, std::uint32_t lba, std::uint16_t count) {
    const std::uint32_t bs = capacity(lun).second;
    return answer(rw10(0x28, lba, count), std::size_t{count} * bs, lun);
}

std::pair<std::uint32_t, std::uint32_t> Dev::capacity(std::uint8_t lun) {
    const Bytes b = answer(cdb(0x25), 8, lun);
    // Both fields are big-endian. The first is the last block's number, so a unit has one block
    // more than it says.
    auto be = [&](std::size_t at) {
        return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
               b[at + 3];
    };
    return {be(0), be(4)};
}

}  // namespace wqx::sim::testing
