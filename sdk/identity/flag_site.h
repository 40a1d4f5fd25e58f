// Where a unit's read-only flag lives, and which unit a drive letter's flag belongs to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wqx::identity {

// Newer controllers: bit 0 of the LUN configuration byte 379 + n (CID block), n = 0-4.
inline constexpr std::size_t kCidLunConfig = 377;
inline constexpr std::size_t kCidUnitFlags = 379;
inline constexpr int kNewerUnits = 5;
inline constexpr std::uint8_t kCidReadOnlyBit = 0x01;
inline constexpr std::uint8_t kCidLun0CdromBit = 0x04;
// Older controllers: bit n of the WPRO block's read-only byte (security::wpro::
// kOlderReadOnlyBits), n = 0-7.
inline constexpr int kOlderUnits = 8;

// Older layout bytes the choice of a drive letter's flag depends on.
inline constexpr std::size_t kWproLunMarker = 480;  // 2, 3 or 4 with two LUNs
inline constexpr std::size_t kWproZMarker = 499;    // 'Z' with a security part
inline constexpr std::size_t kCidCdromFlag = 402;   // a CD-ROM unit is configured

// One bit of one block byte; `kind` says whether a change flips it, leaves the block
// as it is, or is refused because the unit has no flag.
struct FlagSite {
    enum Kind { Flip, Keep, Refuse } kind = Refuse;
    std::size_t offset = 0;
    std::uint8_t mask = 0;
};

// The flag of unit `lun` (CID on newer, WPRO on older controllers).
FlagSite LunFlagSite(bool newer, int lun);

// The CID flag of the unit behind the drive letter that is unit `k` of its device;
// `security_view`: the letter shows the open security disk.
FlagSite NewerDiskFlagSite(std::uint8_t cid379, int k, bool security_view);

struct OlderLayout {
    std::uint8_t z_marker = 0;    // WPRO 499
    std::uint8_t lun_marker = 0;  // WPRO 480
    std::uint8_t cdrom = 0;       // CID 402
};

// The WPRO 504 bit of the unit behind the drive letter that is unit `k` of its device:
// with a security part the security view counts as a unit of its own.
FlagSite OlderDiskFlagSite(const OlderLayout& layout, int k, bool security_view);

// Sets or clears the site's bit in `block`; false when the site is refused.
bool ApplyFlag(const FlagSite& site, std::uint8_t* block, bool enable);

}  // namespace wqx::identity
