#include "identity/flag_site.h"

#include "security/wpro_block.h"

namespace wqx::identity {

namespace {

FlagSite CidFlag(int n) {
    if (n < 0 || n >= kNewerUnits) return {};
    return {FlagSite::Flip, kCidUnitFlags + static_cast<std::size_t>(n), kCidReadOnlyBit};
}

FlagSite WproBit(int bit) {
    if (bit < 0 || bit >= kOlderUnits) return {};
    return {FlagSite::Flip, security::wpro::kOlderReadOnlyBits, static_cast<std::uint8_t>(1u << bit)};
}

constexpr FlagSite kKeep{FlagSite::Keep, 0, 0};

}  // namespace

FlagSite LunFlagSite(bool newer, int lun) { return newer ? CidFlag(lun) : WproBit(lun); }

FlagSite NewerDiskFlagSite(std::uint8_t cid379, int k, bool security_view) {
    if (!security_view) return CidFlag(k);
    // The open security view: byte 381 when LUN 0 is a CD-ROM unit, else byte 380.
    return CidFlag((cid379 & kCidLun0CdromBit) != 0 ? 2 : 1);
}

FlagSite OlderDiskFlagSite(const OlderLayout& layout, int k, bool security_view) {
    if (layout.z_marker != 'Z') return WproBit(k);
    // One for a configured CD-ROM and one more outside the security view: with both, s is 2 and
    // marker 1 gives mask 0x04.
    const int s = (layout.cdrom != 0 ? 1 : 0) + (security_view ? 0 : 1);
    switch (layout.lun_marker) {
    case 1:
        if (!security_view) return WproBit(s);
        return k == 0 ? WproBit(0) : kKeep;
    case 2:
    case 3:
    case 4:
        if (k == 0) return WproBit(0);
        // Unit 1 takes bit s; later units skip one bit, so unit 2 takes bit 3.
        return WproBit(k == 1 ? s : k + 1);
    default:
        return WproBit(k);
    }
}

bool ApplyFlag(const FlagSite& site, std::uint8_t* block, bool enable) {
    if (site.kind == FlagSite::Refuse) return false;
    if (site.kind == FlagSite::Flip) {
        std::uint8_t& byte = block[site.offset];
        byte = static_cast<std::uint8_t>(enable ? byte | site.mask : byte & ~site.mask);
    }
    return true;
}

}  // namespace wqx::identity
