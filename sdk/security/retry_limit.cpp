#include "security/retry_limit.h"

#include "security/login_protocol.h"
#include "security/password_field.h"
#include "wqx/security.h"

namespace wqx::security {

using access::ControllerFamily;

namespace {

// The block goes back with the new counter; a security disk that was closed when the
// check began is closed again.
void StoreCounter(WproSession& session, const ControllerFamily& family, bool open_before, std::uint8_t counter) {
    session.block()[wpro::kRetryCounter] = counter;
    session.write();
    if (!open_before) CloseSecurityDisk(session.record(), family);
}

}  // namespace

int VerifyWithRetry(std::uint8_t limit, std::string_view password, char letter, const WipeProgress& progress) {
    WproSession session(letter);
    if (!session.read()) return 0;
    const ControllerFamily& family = access::CurrentFamily();
    const bool open_before = QueryLoginState(session.record(), family, session.block()[wpro::kPasswordFlag]) != 0;
    const bool match = !HasPassword(session.block()) || PasswordMatches(session.block(), password);
    const std::uint8_t counter = session.block()[wpro::kRetryCounter];

    if (match) {
        // Also with the counter at 0 or 1: a correct password never wipes.
        if (counter > kRetryLastAttempt) {
            StoreCounter(session, family, open_before, limit);
        } else {
            session.block()[wpro::kRetryCounter] = limit;
            session.write();
        }
        return 1;
    }
    if (counter == 0) return 0;
    if (counter > kRetryLastAttempt + 1) {
        StoreCounter(session, family, open_before, static_cast<std::uint8_t>(counter - 1));
        return 0;
    }
    if (counter > kRetryLastAttempt) StoreCounter(session, family, open_before, kRetryLastAttempt);
    return WipeSecurityPartition(session, family, open_before, progress) ? 1 : 0;
}

}  // namespace wqx::security

extern "C" {

int VerifyPasswordWithRetry(uint8_t limit, const char* password, char letter) {
    if (password == nullptr) return 0;
    return wqx::security::VerifyWithRetry(limit, password, letter);
}

int VerifyPasswordWithRetryProgress(uint8_t limit, const char* password, char letter, WQX_ERASE_PROGRESS progress,
                                    void* context) {
    if (password == nullptr) return 0;
    if (progress == nullptr) return wqx::security::VerifyWithRetry(limit, password, letter);
    return wqx::security::VerifyWithRetry(
        limit, password, letter,
        [progress, context](std::uint64_t done, std::uint64_t total) { progress(context, done, total); });
}

int GetPasswordRetryCount(uint8_t* count, char letter) {
    using namespace wqx::security;
    if (count == nullptr) return 0;
    WproSession session(letter);
    if (!session.read()) return 0;
    *count = session.block()[wpro::kRetryCounter];
    return 1;
}

int FormatPublicArea(char letter) { return wqx::security::FormatPublicAreaOf(letter); }

}  // extern "C"
