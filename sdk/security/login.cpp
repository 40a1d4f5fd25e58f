// Login and logout of the security disk, and what the device says about it.
#include <algorithm>
#include <string_view>

#include "host/host.h"
#include "security/login_protocol.h"
#include "security/password_field.h"
#include "security/wpro_session.h"
#include "wqx/security.h"

namespace wqx {

namespace {

// Older controllers judge the password themselves and always get the block with it;
// newer ones get the login record only for a password that matched, and are closed
// otherwise.
int SendAttempt(WproSession& session, WproFamily family, bool match) {
    if (family != WproFamily::Older && !match) return SendCloseSecurity(session.record(), family);
    return SendLogin(session.record(), LoginData(session.buffer(), family));
}

int Login(std::string_view password, char letter) {
    WproSession session(letter);
    if (!session.read()) return 0;
    if (!HasPassword(session.block())) return 1;

    const WproFamily family = CurrentWproFamily();
    const bool match = PasswordMatches(session.block(), password);
    PutLoginPassword(session.block(), password);
    if (SendAttempt(session, family, match) == 0) return 0;

    host::current().clock().sleep_ms(kLoginSettleMs);
    session.buffer().clear();
    DoReadWPRO(session.record(), session.buffer().all());
    return QueryLoginState(session.record(), family, session.block()[wpro::kPasswordFlag]);
}

}  // namespace

}  // namespace wqx

extern "C" {

int LoginSecurityDisk(const char* password, char letter) {
    if (password == nullptr) return 0;
    return wqx::Login(password, letter);
}

int GetLoginStatus(char letter) {
    using namespace wqx;
    WproSession session(letter);
    if (!session.read()) return 0;
    if (!HasPassword(session.block())) return 1;
    return QueryLoginState(session.record(), CurrentWproFamily(), session.block()[wpro::kPasswordFlag]);
}

int IsPasswordSet(char letter) {
    using namespace wqx;
    WproSession session(letter);
    if (!session.read()) return 0;
    return session.block()[wpro::kPasswordFlag];
}

}  // extern "C"
