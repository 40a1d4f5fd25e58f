// Login and logout of the security disk, and what the device says about it.
#include <algorithm>
#include <string_view>

#include "access/family_table.h"
#include "host/host.h"
#include "security/login_protocol.h"
#include "security/password_field.h"
#include "security/wpro_session.h"
#include "wqx/security.h"

namespace wqx::security {

using access::ControllerFamily;

namespace {

// Older controllers judge the password themselves and always get the block with it;
// newer ones get the login record only for a password that matched, and are closed
// otherwise.
int SendAttempt(DiskInfo& dinfo, WproBuffer& buffer, const ControllerFamily& family, bool match) {
    if (!family.judges_login && !match) return SendCloseSecurity(dinfo, family);
    return SendLogin(dinfo, LoginData(buffer, family));
}

int Login(std::string_view password, char letter) {
    WproSession session(letter);
    if (!session.read()) return 0;
    if (!HasPassword(session.block())) return 1;
    return LoginWithBlock(session.record(), session.buffer(), password);
}

}  // namespace

int LoginWithBlock(DiskInfo& dinfo, WproBuffer& buffer, std::string_view password) {
    const ControllerFamily& family = access::CurrentFamily();
    const bool match = PasswordMatches(buffer.block(), password);
    PutLoginPassword(buffer.block(), password);
    if (SendAttempt(dinfo, buffer, family, match) == 0) return 0;

    host::current().clock().sleep_ms(kLoginSettleMs);
    buffer.clear();
    DoReadWPRO(dinfo, buffer.all());
    return QueryLoginState(dinfo, family, buffer.block()[wpro::kPasswordFlag]);
}

}  // namespace wqx::security

extern "C" {

int LoginSecurityDisk(const char* password, char letter) {
    if (password == nullptr) return 0;
    return wqx::security::Login(password, letter);
}

int GetLoginStatus(char letter) {
    using namespace wqx::security;
    WproSession session(letter);
    if (!session.read()) return 0;
    if (!HasPassword(session.block())) return 1;
    return QueryLoginState(session.record(), wqx::access::CurrentFamily(), session.block()[wpro::kPasswordFlag]);
}

int IsPasswordSet(char letter) {
    using namespace wqx::security;
    WproSession session(letter);
    if (!session.read()) return 0;
    return session.block()[wpro::kPasswordFlag];
}

}  // extern "C"
