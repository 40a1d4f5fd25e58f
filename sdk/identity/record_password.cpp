// The WPRO functions on a record the caller opened and locked: size fields, login with
// the stored password, password change, hint and flag. Every read takes the block's
// working copy, so family 16-18 is served from its real block (the answer's second
// sector).
#include <algorithm>
#include <string_view>

#include "access/family_table.h"
#include "identity/open_record.h"
#include "partition/layout_fields.h"
#include "security/login_protocol.h"
#include "security/password_field.h"
#include "security/wpro_block.h"
#include "wqx/identity.h"

namespace wqx::identity {

namespace {

constexpr char kNoHint[] = "Its not Existed";
constexpr std::uint8_t kPasswordSetFlag = 1;
constexpr std::uint8_t kTwoLuns = 2;

namespace sizes = partition::wpro_sizes;
constexpr std::size_t kSizeCHigh = 490;  // C: bytes 490, 491, 484, 485
constexpr std::size_t kSizeCLow = 484;

bool ReadBlock(DiskInfo& dinfo, security::WproBuffer& buffer) {
    return security::ReadWproWorkingCopy(dinfo, buffer.all()) != 0;
}

// A password of `length` bytes the field can hold; empty for a null text of length 0.
bool PasswordText(const char* text, int length, std::string_view& out) {
    // The sign is tested first, because a negative length cast to size_t would become a huge
    // value.
    if (length < 0 || static_cast<std::size_t>(length) > security::kMaxPasswordLength) return false;
    if (text == nullptr && length > 0) return false;
    out = length > 0 ? std::string_view(text, static_cast<std::size_t>(length)) : std::string_view();
    return true;
}

// Two 16-bit halves, high half at `high`, low half at `low`, both big-endian.
std::uint32_t SplitField(const std::uint8_t* block, std::size_t high, std::size_t low) {
    // High half 0x0001 and low half 0x8000 give 0x00018000.
    return partition::Be16(block + high) << 16 | partition::Be16(block + low);
}

template <class T>
void Put(T* out, T value) {
    if (out != nullptr) *out = value;
}

}  // namespace

}  // namespace wqx::identity

extern "C" {

int GetWproSizes(DiskInfo* record, uint32_t* size_a, uint32_t* size_b, uint32_t* size_c) {
    using namespace wqx::identity;
    if (!IsOpenRecord(record)) return 0;
    wqx::security::WproBuffer wpro;
    if (!ReadBlock(*record, wpro)) return 0;
    if (wqx::access::IsNewerRecord(*record)) return 1;
    const std::uint8_t* block = wpro.block().data();
    Put(size_a, SplitField(block, sizes::kOlderUnitsHigh, sizes::kOlderUnitsLow) * wqx::partition::kSizeUnit);
    Put(size_b, block[sizes::kOlderZMarker] == sizes::kZ ? wqx::partition::Be32(block + sizes::kOlderPublic) : 0u);
    if (block[sizes::kOlderLuns] >= kTwoLuns) Put(size_c, SplitField(block, kSizeCHigh, kSizeCLow));
    return 1;
}

int LoginStoredPassword(DiskInfo* record, const char* password, int length) {
    using namespace wqx::identity;
    std::string_view text;
    if (!IsOpenRecord(record) || !PasswordText(password, length, text)) return 0;
    wqx::security::WproBuffer wpro;
    if (!ReadBlock(*record, wpro)) return 0;
    // The text is checked against the stored block before the login step, so a wrong password, or
    // a block without one, returns 0 without reaching LoginWithBlock.
    if (!wqx::security::HasPassword(wpro.block()) || !wqx::security::PasswordMatches(wpro.block(), text)) return 0;
    return wqx::security::LoginWithBlock(*record, wpro, text);
}

int ChangePasswordOnRecord(DiskInfo* record, const char* old_password, int old_length, const char* new_password,
                           int new_length) {
    using namespace wqx::identity;
    std::string_view old_text, new_text;
    // Both texts are validated before the device is read; a null text with length 0 passes as an
    // empty password.
    if (!IsOpenRecord(record) || !PasswordText(old_password, old_length, old_text) ||
        !PasswordText(new_password, new_length, new_text))
        return 0;
    wqx::security::WproBuffer wpro;
    // Unlike the login, this does not ask HasPassword: for a block without a password,
    // PasswordMatches alone decides whether the change goes ahead.
    if (!ReadBlock(*record, wpro) || !wqx::security::PasswordMatches(wpro.block(), old_text)) return 0;
    // Changes only the buffer; the device keeps the old password until the write below succeeds,
    // and that write's result is returned.
    wqx::security::StorePassword(wpro.block(), new_text);
    return wqx::security::WriteWproWorkingCopy(*record, wpro.all());
}

int GetPasswordHintOnRecord(DiskInfo* record, char* buffer, int size) {
    using namespace wqx::identity;
    // A null buffer is accepted with size 0: nothing is copied and the result still tells whether
    // the block could be read.
    if (!IsOpenRecord(record) || size < 0 || (buffer == nullptr && size > 0)) return 0;
    wqx::security::WproBuffer wpro;
    const int result = wqx::security::ReadWproWorkingCopy(*record, wpro.all());
    if (result == 0) return 0;
    const auto room = static_cast<std::size_t>(size);
    if (wqx::security::HasPassword(wpro.block())) {
        // The hint is copied as raw field bytes, cut to the caller's size, and no terminator is
        // added, so the caller must not rely on one.
        const auto hint =
            wpro.block().subspan(wqx::security::wpro::kHint, std::min(room, wqx::security::wpro::kHintField));
        std::copy(hint.begin(), hint.end(), buffer);
    } else {
        // The 16 bytes include the terminating zero, which is lost in a smaller buffer: size 8
        // receives "Its not " unterminated.
        std::copy_n(kNoHint, std::min(room, sizeof kNoHint), buffer);
    }
    return result;
}

int IsPasswordSetOnRecord(DiskInfo* record) {
    using namespace wqx::identity;
    if (!IsOpenRecord(record)) return 0;
    wqx::security::WproBuffer wpro;
    // The flag byte must be exactly 1; any other value gives 0, and so does a failed read, so 0
    // alone does not prove that no password is set.
    return ReadBlock(*record, wpro) && wpro.block()[wqx::security::wpro::kPasswordFlag] == kPasswordSetFlag ? 1 : 0;
}

}  // extern "C"
