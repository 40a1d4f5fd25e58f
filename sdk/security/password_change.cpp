// Setting, changing and clearing the password with its hint, and recalling the hint.
#include <algorithm>
#include <string_view>

#include "security/password_field.h"
#include "security/wpro_session.h"
#include "wqx/security.h"

namespace wqx::security {

namespace {

int Change(std::string_view old_password, std::string_view new_password, std::string_view hint, char letter) {
    // Refused before anything is read: a longer password could be stored but never
    // matched again, a longer hint would run into the note.
    if (new_password.size() > kMaxPasswordLength || hint.size() > kMaxHintLength) return 0;
    WproSession session(letter);
    if (!session.read()) return 0;
    // Without a password anybody may set one; the old text is not looked at.
    if (HasPassword(session.block()) && !PasswordMatches(session.block(), old_password)) return 0;
    StorePassword(session.block(), new_password);
    StoreHint(session.block(), hint);
    return session.write() ? 1 : 0;
}

}  // namespace

}  // namespace wqx::security

extern "C" {

int ChangePassword(const char* old_password, const char* new_password, const char* hint, char letter) {
    if (old_password == nullptr || new_password == nullptr || hint == nullptr) return 0;
    return wqx::security::Change(old_password, new_password, hint, letter);
}

int GetPasswordHint(char* buffer, int size, char letter) {
    using namespace wqx::security;
    if (size < 0 || (buffer == nullptr && size > 0)) return 0;
    WproSession session(letter);
    if (!session.read()) return 0;
    const auto room = static_cast<std::size_t>(size);
    std::fill_n(buffer, room, '\0');
    if (!HasPassword(session.block())) return 0;
    const auto hint = session.block().subspan(wpro::kHint, std::min(room, wpro::kHintField));
    std::copy(hint.begin(), hint.end(), buffer);
    return 1;
}

}  // extern "C"
