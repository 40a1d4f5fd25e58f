#include "security/login_protocol.h"

#include <algorithm>
#include <array>

#include "access/command_block.h"
#include "access/config_blocks.h"
#include "access/transport.h"

namespace wqx::security {

using access::ControllerFamily;

namespace {

constexpr std::uint8_t kSubLogin = 0x11;
constexpr std::uint8_t kSubLoginState = 0x40;

// Family 16-18 answers its state from controller RAM page 0xFC.
constexpr std::uint8_t kSubRamPage16 = 0x04;
constexpr std::uint8_t kLoginStatePage16 = 0xFC;
constexpr std::size_t kLoginStateByte16 = 15;
constexpr std::uint8_t kLoginStateBit16 = 0x40;

// Returned unchanged by QueryStateOlder, so an open disk may read as any nonzero value, not just
// 1.
constexpr std::size_t kParSecurityOpen = 510;  // older controllers

using Sector = std::array<std::uint8_t, wpro::kBlockSize>;

int QueryState16(DiskInfo& dinfo) {
    CommandBlock cb = access::VendorCommand(access::kOpVendorRead, kSubRamPage16, 1);
    cb.bytes[2] = kLoginStatePage16;
    Sector answer{};
    if (access::SCSICommandProcess(dinfo, access::kModeDataIn, cb, answer) == 0) return 0;
    return (answer[kLoginStateByte16] & kLoginStateBit16) != 0 ? 1 : 0;
}

// The command is sent even when the flag is 0; the flag only decides whether a nonzero answer
// counts as open.
int QueryState9to15(DiskInfo& dinfo, std::uint8_t password_flag) {
    Sector answer{};
    const CommandBlock cb = access::VendorCommand(access::kOpVendorRead, kSubLoginState, 1);
    if (access::SCSICommandProcess(dinfo, access::kModeDataIn, cb, answer) == 0) return 0;
    return password_flag != 0 && answer[0] != 0 ? 1 : 0;
}

int QueryStateOlder(DiskInfo& dinfo) {
    Sector par{};
    if (access::DoReadPAR(dinfo, par) == 0) return 0;
    return par[kParSecurityOpen];
}

}  // namespace

// The length is taken back from the command block, so the data phase matches the sector count the
// command announces. A partial sector at the end of `data` would be dropped.
int SendLogin(DiskInfo& dinfo, std::span<std::uint8_t> data) {
    const auto sectors = static_cast<std::uint8_t>(data.size() / wpro::kBlockSize);
    const CommandBlock cb = access::VendorCommand(access::kOpVendorWrite, kSubLogin, sectors);
    return access::SCSICommandProcess(dinfo, access::kModeDataOut, cb, data.first(access::VendorLength(cb)));
}

std::span<std::uint8_t> LoginData(WproBuffer& buffer, const ControllerFamily& family) {
    const auto all = buffer.all();
    if (family.login_form == access::LoginForm::Block) return all.first(wpro::kBlockSize);
    std::copy_n(all.begin() + wpro::kLoginRecord, wpro::kLoginRecordSize, all.begin());
    if (family.login_form == access::LoginForm::Record) return all.first(wpro::kBlockSize);
    std::fill(all.begin() + wpro::kLoginRecordSize, all.begin() + wpro::kBlockSize, 0);
    return all.first(2 * wpro::kBlockSize);
}

int SendStoredLogin(DiskInfo& dinfo, const ControllerFamily& family,
                    std::span<const std::uint8_t, wpro::kBlockSize> block) {
    WproBuffer data;
    const auto all = data.all();
    std::copy(block.begin(), block.end(), all.begin());
    std::copy(block.begin(), block.end(), all.begin() + wpro::kBlockSize);
    return SendLogin(dinfo, LoginData(data, family));
}

int CloseSecurityDisk(DiskInfo& dinfo, const ControllerFamily& family) {
    if (family.close_command != nullptr) return SendCloseSecurity(dinfo, family);
    Sector zeros{};
    return SendLogin(dinfo, zeros);
}

int SendCloseSecurity(DiskInfo& dinfo, const ControllerFamily& family) {
    const CommandBlock cb = family.close_command();
    const int direction = cb.bytes[0] == access::kOpVendorWrite ? access::kModeDataOut : access::kModeDataIn;
    return access::SCSICommandProcess(&dinfo, direction, cb, nullptr, 0);
}

int QueryLoginState(DiskInfo& dinfo, const ControllerFamily& family, std::uint8_t password_flag) {
    switch (family.login_state) {
    case access::LoginStateQuery::RamPage:
        return QueryState16(dinfo);
    case access::LoginStateQuery::StateCommand:
        return QueryState9to15(dinfo, password_flag);
    case access::LoginStateQuery::ParByte:
        break;
    }
    return QueryStateOlder(dinfo);
}

}  // namespace wqx::security
