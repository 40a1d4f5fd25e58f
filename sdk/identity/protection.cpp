#include "identity/protection.h"

#include <algorithm>
#include <array>

#include "access/command_block.h"
#include "access/config_blocks.h"
#include "access/disk_frame.h"
#include "access/family_table.h"
#include "access/transport.h"
#include "host/host.h"
#include "identity/flag_site.h"
#include "security/login_protocol.h"
#include "security/wpro_block.h"
#include "wqx/security.h"

namespace wqx::identity {

namespace {

constexpr std::uint8_t kSubReload = 0x2C;
// The controller takes this long to apply a reloaded configuration.
constexpr std::uint32_t kReloadSettleMs = 200;

// A copy of the CID block that is wiped when it goes: on family 9-15 it carries the WPRO block.
class WipedCidCopy {
public:
    ~WipedCidCopy() { security::WipeBytes(bytes_); }
    std::span<std::uint8_t> all() { return bytes_; }
    std::uint8_t* data() { return bytes_.data(); }
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }

private:
    std::array<std::uint8_t, access::kCidBufferSize> bytes_{};
};

FlagSite NewerSite(const ProtectionRequest& request, const WipedCidCopy& cid, bool security_view) {
    if (request.by == ProtectionRequest::By::Lun) return LunFlagSite(true, request.unit);
    return NewerDiskFlagSite(cid[kCidUnitFlags], request.unit, security_view);
}

// Where the family keeps a copy of the LUN configuration in its WPRO block, that copy
// is the one the controller applies: the same bit changes there too.
void MirrorLunConfig(DiskInfo& dinfo, const FlagSite& site, bool enable) {
    security::WproBuffer wpro;
    if (security::ReadWproWorkingCopy(dinfo, wpro.all()) == 0) return;
    FlagSite mirror = site;
    mirror.offset = security::wpro::kLunConfigMirror + (site.offset - kCidLunConfig);
    ApplyFlag(mirror, wpro.block().data(), enable);
    security::WriteWproWorkingCopy(dinfo, wpro.all());
}

bool FlipNewer(DiskInfo& dinfo, const ProtectionRequest& request, bool security_view) {
    WipedCidCopy cid;
    if (access::DoReadCID(dinfo, cid.all()) == 0) return false;
    const FlagSite site = NewerSite(request, cid, security_view);
    if (!ApplyFlag(site, cid.data(), request.enable)) return false;
    access::DoWriteCID(dinfo, cid.all());
    if (access::CurrentFamily().lun_config_in_wpro && site.kind == FlagSite::Flip)
        MirrorLunConfig(dinfo, site, request.enable);
    return true;
}

bool FlipOlder(DiskInfo& dinfo, const ProtectionRequest& request, bool security_view) {
    security::WproBuffer wpro;
    if (security::DoReadWPRO(dinfo, wpro.all()) == 0) return false;
    FlagSite site = LunFlagSite(false, request.unit);
    if (request.by == ProtectionRequest::By::Letter) {
        WipedCidCopy cid;
        if (access::DoReadCID(dinfo, cid.all()) == 0) return false;
        const auto block = wpro.block();
        site = OlderDiskFlagSite({block[kWproZMarker], block[kWproLunMarker], cid[kCidCdromFlag]}, request.unit,
                                 security_view);
    }
    if (!ApplyFlag(site, wpro.block().data(), request.enable)) return false;
    return security::DoWriteWPRO(dinfo, wpro.all()) != 0;
}

void Reload(DiskInfo& dinfo) {
    access::SCSICommandProcess(&dinfo, access::kModeDataIn, access::VendorCommand(access::kOpVendorRead, kSubReload, 0),
                               nullptr, 0);
    host::current().clock().sleep_ms(kReloadSettleMs);
}

// The login with the stored password, in the form of the controller's family; `wpro`
// is the working copy.
void LogInAgain(DiskInfo& dinfo, security::WproBuffer& wpro) {
    security::SendLogin(dinfo, security::LoginData(wpro, access::CurrentFamily()));
}

}  // namespace

int ChangeProtection(char letter, const ProtectionRequest& request) {
    access::DiskFrame frame(letter);
    if (!frame.opened()) return 0;
    DiskInfo& dinfo = frame.record();
    // Without a password the status reads "open" whatever the device shows; the login
    // after the reload is sent all the same, but the letter's own view is the public
    // one then.
    const bool security_open = GetLoginStatus(letter) != 0;
    const bool security_view =
        security_open && (request.by == ProtectionRequest::By::Lun || IsPasswordSet(letter) != 0);
    const bool written = access::IsNewerRecord(dinfo) ? FlipNewer(dinfo, request, security_view)
                                                      : FlipOlder(dinfo, request, security_view);
    if (!written) return 0;
    Reload(dinfo);
    security::WproBuffer wpro;
    if (security::ReadWproWorkingCopy(dinfo, wpro.all()) == 0) return 0;
    if (security_open) LogInAgain(dinfo, wpro);
    return 1;
}

}  // namespace wqx::identity
