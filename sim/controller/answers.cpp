/*
 * Builds the 512-byte answers of the simulated controller from its profile, identity and RAM
 * state. Sectors are computed on request and not kept, so equal inputs give equal bytes. The SFR
 * and RAM answers start as seeded filler and the PAR and flash answers as zeros; the fields the
 * host reads are written over that, so they must come after the filling.
 */
#include "sim/controller/answers.h"

#include <algorithm>

#include "sim/controller/bytes.h"

namespace wqx::sim {
namespace {

// Filler block numbers: each answer has its own stream of bytes.
constexpr std::uint32_t kSfrStream = 0x200;
constexpr std::uint32_t kRegisterStream = 0x300;
// The page number is added to this, so page 16 draws from stream 0x10010, clear of the two streams
// above.
constexpr std::uint32_t kRamStream = 0x10000;

std::uint8_t filler(std::uint32_t seed, std::uint32_t stream, std::uint32_t i) {
    // Unsigned products wrap modulo 2^32 by definition, which keeps the bytes the same on every
    // platform.
    std::uint32_t x = seed ^ (stream * 0x9E3779B9u) ^ (i * 0x85EBCA6Bu);
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return static_cast<std::uint8_t>(x);
}

Sector filled(std::uint32_t seed, std::uint32_t stream) {
    Sector s{};
    for (std::uint32_t i = 0; i < s.size(); ++i) s[i] = filler(seed, stream, i);
    return s;
}

void put_text(Sector& s, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), s.begin() + static_cast<std::ptrdiff_t>(at));
}

void put_capacity(Sector& s, const Profile& p, CapacityField::Block block, std::uint64_t n) {
    // The loop does not stop at the first hit: a profile may list several fields for one block,
    // each with its own byte order.
    for (const CapacityField& f : p.capacity) {
        if (f.block != block) continue;
        if (f.little_endian)
            bytes::put_le32(s, f.offset, bytes::clamp32(n));
        else
            bytes::put_be32(s, f.offset, bytes::clamp32(n));
    }
}

}  // namespace

Sector par_sector(const Profile& p, const DeviceIdentity& id, const RamState& ram) {
    Sector s{};
    if (!p.par_model.empty()) {
        put_text(s, 430, p.par_model);
        // Written after the model, so it replaces the seventh character of a model longer than
        // six.
        s[436] = static_cast<std::uint8_t>(p.par_suffix);
    }
    if (!p.model_string.empty()) put_text(s, 432, p.model_string);
    put_capacity(s, p, CapacityField::Par, id.capacity_sectors);
    // Only the older command set shows the open state here; the QT set shows it in a RAM page.
    if (p.commands == kOlderSet) s[510] = ram.security_open ? 1 : 0;
    return s;
}

Sector flash_info_sector(const Profile& p, const DeviceIdentity& id) {
    Sector s{};
    put_capacity(s, p, CapacityField::Flash, id.capacity_sectors);
    s[14] = p.sfr_292;
    s[258] = p.flash_258;
    s[259] = p.flash_259;
    return s;
}

Sector sfr_sector(const Profile& p) {
    Sector s = filled(p.seed, kSfrStream);
    s[292] = p.sfr_292;
    return s;
}

Sector ram_page(const Profile& p, std::uint32_t page, const RamState& ram) {
    Sector s = filled(p.seed, kRamStream + page);
    // No RAM page carries a model name: the model check reads 430-437 of these answers.
    std::fill(s.begin() + 430, s.begin() + 438, 0);
    if (page == 16) s[256] = 0;
    if (p.commands == kQtSet && page == kSecurityStatePage) {
        // The filler may have set this bit by chance, so it is cleared first; the other seven bits
        // stay filler.
        s[kSecurityStateByte] = static_cast<std::uint8_t>(s[kSecurityStateByte] & ~kSecurityStateBit);
        if (ram.security_open) s[kSecurityStateByte] |= kSecurityStateBit;
    }
    return s;
}

std::uint8_t default_register(const Profile& p, std::uint8_t reg) { return filler(p.seed, kRegisterStream, reg); }

}  // namespace wqx::sim
