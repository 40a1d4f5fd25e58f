// The units the controller derives from its stored blocks, the reserved area and
// the factory contents of the blocks.
#include <algorithm>
#include <string_view>

#include "sim/controller/bytes.h"
#include "sim/controller/config_view.h"

namespace wqx::sim {
namespace {

// LUN configuration of the flat layout: one LUN, no CD-ROM, no reserved area.
constexpr std::array<std::uint8_t, cid::kLunConfigBytes> kFlatLunConfig{0x00, 0x35, 0x50, 0x30, 0x30, 0x30, 0x30};
constexpr std::string_view kVendorText = "Generic";
constexpr std::string_view kProductText = "USB Flash Disk";

Unit disk(Region main) { return Unit{UnitType::Disk, main, std::nullopt, false, false, false}; }
Unit cdrom(Region main) { return Unit{UnitType::CdRom, main, std::nullopt, false, false, false}; }
Unit split(Region main, Region security) { return Unit{UnitType::Disk, main, security, false, false, false}; }

// An empty result means the blocks describe no layout that fits, and derive_units then falls back
// to the flat unit. The size fields change roles: with one LUN, a is the security size; with two,
// a is the second unit's public size and b its security size.
std::vector<Unit> newer_units(const ConfigView& v, std::uint64_t space) {
    // Both bits must be set: the flat configuration's 0x50 has only 0x10 of them, so it gives no
    // CD-ROM.
    const bool cd = (v.lun(2) & 0x14) == 0x14;
    const bool two = v.lun(0) != 0;
    const std::uint64_t a = v.wpro_be32(wpro::kSizeA);
    const std::uint64_t b = v.wpro_be32(wpro::kSizeB);
    if (!two) {
        if (cd) return {cdrom({0, space})};
        // Security takes the end of the space: with 1,000 sectors and a = 200, the public part is
        // 0-799 and security 800-999.
        if (a != 0 && a <= space) return {split({0, space - a}, {space - a, a})};
        return {};
    }
    // Checked before the subtraction, which would wrap below zero; the 64-bit sum of two 32-bit
    // fields cannot overflow.
    if (a + b > space) return {};
    const std::uint64_t ind = space - a - b;
    Unit first = cd ? cdrom({0, ind}) : disk({0, ind});
    // With space 1,000, a = 300 and b = 200, the first unit gets 0-499, the second's public part
    // 500-799 and its security 800-999.
    Unit second = b != 0 ? split({ind, a}, {space - b, b}) : disk({ind, a});
    return {first, second};
}

// Unlike the newer layout, security lies in front of the public part of its unit. Here too an
// empty result makes derive_units use the flat unit.
std::vector<Unit> older_units(const ConfigView& v, std::uint64_t space) {
    const bool cd = v.cid(cid::kCdRomFlag) != 0;
    const bool two = v.wpro(wpro::kLunMarker) >= 2;
    const bool z = v.wpro(wpro::kZMarker) == 'Z';
    // The size in 1,024-sector units is kept as bytes 488, 489, 482, 483.
    const std::uint64_t s = ((std::uint64_t{v.wpro_be16(488)} << 16) | v.wpro_be16(482)) * 1024;
    const std::uint64_t pub = v.wpro_be32(wpro::kPublicSize);
    if (!two) {
        if (z && s + pub <= space) return {split({s, pub}, {0, s})};
        if (!z && cd && s == 0) return {cdrom({0, space})};
        return {};
    }
    // The sectors the second unit needs; the public size counts only when there is a security
    // part.
    const std::uint64_t rest = z ? s + pub : s;
    if (rest > space) return {};
    const std::uint64_t ind_field = std::uint64_t{v.wpro_be16(wpro::kIndependent)} * 1024;
    // A zero field gives the first unit all that the second leaves. A smaller explicit size is
    // accepted and leaves the tail of the space in no unit; a larger one is refused below.
    const std::uint64_t ind = ind_field != 0 ? ind_field : space - rest;
    if (ind > space - rest) return {};
    Unit first = cd ? cdrom({0, ind}) : disk({0, ind});
    // With space 10,240, s = 1,024, pub = 4,096 and no explicit size, the first unit ends at
    // 5,119, security is 5,120-6,143 and the public part 6,144-10,239.
    Unit second = z ? split({ind + s, pub}, {ind, s}) : disk({ind, s});
    return {first, second};
}

// The read-only flag of view number n.
bool read_only_flag(const Profile& p, const ConfigView& v, std::size_t n) {
    if (p.newer_layout) return n + 2 < cid::kLunConfigBytes && (v.lun(n + 2) & 0x01) != 0;
    return n < 8 && ((v.wpro(wpro::kOlderReadOnlyBits) >> n) & 1) != 0;
}

// Writes a USB string descriptor: total length, type 3, then two bytes per character. Only the low
// bytes are stored, so the block must already be zeroed. "Generic" gives length 16; text too long
// for the slot is cut.
void put_string(std::vector<std::uint8_t>& block, std::size_t at, std::string_view text) {
    const std::size_t chars = std::min(text.size(), (cid::kStringBytes - 2) / 2);
    block[at] = static_cast<std::uint8_t>(2 * chars + 2);
    block[at + 1] = 0x03;
    for (std::size_t i = 0; i < chars; ++i) block[at + 2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
}

void put_device_descriptor(std::vector<std::uint8_t>& block, const DeviceIdentity& id) {
    // USB 2.00, class in the interface, 64-byte endpoint 0, release 1.00, strings 1-3.
    const std::uint8_t head[] = {0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40};
    std::copy(std::begin(head), std::end(head), block.begin());
    bytes::put_le16(block, 8, id.vid);
    bytes::put_le16(block, 10, id.pid);
    bytes::put_le16(block, 12, 0x0100);
    block[14] = 1;
    block[15] = 2;
    block[16] = 3;
    block[17] = 1;
}

}  // namespace

std::uint64_t reserved_sectors(const DeviceIdentity& id, const NvState& nv) {
    const Profile& p = profile_for(id.model);
    const ConfigView v(p, nv);
    const std::uint64_t r =
        p.newer_layout ? v.wpro_be32(wpro::kReservedSize) : std::uint64_t{v.cid_be16(cid::kReservedUnits)} * 1024;
    // The clamp keeps capacity minus reserved from wrapping below zero in the callers that
    // subtract it.
    return std::min(r, id.capacity_sectors);
}

std::vector<Unit> derive_units(const DeviceIdentity& id, const NvState& nv) {
    const Profile& p = profile_for(id.model);
    const ConfigView v(p, nv);
    const std::uint64_t space = id.capacity_sectors - reserved_sectors(id, nv);
    std::vector<Unit> units = p.newer_layout ? newer_units(v, space) : older_units(v, space);
    if (units.empty()) {
        Unit flat = disk({0, space});
        flat.flat = true;
        units.push_back(flat);
    }
    if (p.newer_layout) {
        for (std::size_t n = 0; n < units.size(); ++n) {
            units[n].read_only = read_only_flag(p, v, n);
            // Security is numbered after all the public views: with two units these are 0 and 1,
            // and security is 2. Only the last unit can have a security part, so the number is not
            // shared.
            if (units[n].security) units[n].security_read_only = read_only_flag(p, v, units.size());
        }
        return units;
    }
    // Older controllers number the views in their order in the flat space: a unit with a
    // security part holds its security region first, so that view takes the number
    // before the unit's public view.
    std::size_t next = 0;
    // For a plain unit followed by a split one, the numbers are 0, then 1 for security and 2 for
    // public.
    for (Unit& u : units) {
        if (u.security) u.security_read_only = read_only_flag(p, v, next++);
        u.read_only = read_only_flag(p, v, next++);
    }
    return units;
}

NvState factory_state(const DeviceIdentity& id) {
    const Profile& p = profile_for(id.model);
    NvState nv;
    nv.cid.assign(p.cid_bytes, 0);
    nv.wpro.assign(p.wpro_bytes, 0);
    put_device_descriptor(nv.cid, id);
    const std::size_t shift = p.descriptor_shift;
    put_string(nv.cid, shift + cid::kVendorString, kVendorText);
    put_string(nv.cid, shift + cid::kProductString, kProductText);
    put_string(nv.cid, shift + cid::kSerialString, id.serial);
    if (!p.newer_layout) return nv;
    std::copy(kFlatLunConfig.begin(), kFlatLunConfig.end(), nv.cid.begin() + cid::kLunConfig);
    if (p.lun_config_in_wpro) {
        for (std::size_t sector : {0u, 1u})
            std::copy(kFlatLunConfig.begin(), kFlatLunConfig.end(),
                      nv.wpro.begin() + static_cast<std::ptrdiff_t>(sector * 512 + wpro::kLunConfigMirror));
        // The CID carries a copy of the WPRO block's first sector as its second sector.
        std::copy(nv.wpro.begin(), nv.wpro.begin() + 512, nv.cid.begin() + 512);
    }
    return nv;
}

}  // namespace wqx::sim
