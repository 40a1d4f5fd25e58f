#include "security/password_field.h"

#include <algorithm>

namespace wqx::security {

namespace {

constexpr std::size_t kLengthByteMax = 255;
// 512 - 66 = 446 bytes, so a long login password runs over the hint and the fields behind it.
constexpr std::size_t kLoginPasswordRoom = wpro::kBlockSize - wpro::kPassword;

// Copies `text` into the field at `offset` and zero-fills the rest of it.
void StoreZeroPadded(WproBlock block, std::size_t offset, std::size_t field, std::string_view text) {
    const auto target = block.subspan(offset, field);
    // Zeroing first keeps no tail of a longer earlier text.
    std::fill(target.begin(), target.end(), 0);
    std::copy_n(text.begin(), std::min(text.size(), field), target.begin());
}

}  // namespace

bool HasPassword(WproBlock block) { return block[wpro::kPasswordFlag] != 0; }

bool PasswordProtects(WproBlock block) { return HasPassword(block) && block[wpro::kPasswordLength] != 0; }

bool PasswordMatches(WproBlock block, std::string_view password) {
    // The size is compared before any narrowing, so a 256-byte password does not match a stored
    // length of 0.
    if (password.size() != block[wpro::kPasswordLength]) return false;
    const std::size_t held = std::min(password.size(), wpro::kPasswordField);
    return std::equal(password.begin(), password.begin() + static_cast<std::ptrdiff_t>(held),
                      block.begin() + wpro::kPassword,
                      [](char typed, std::uint8_t stored) { return static_cast<std::uint8_t>(typed) == stored; });
}

void PutLoginPassword(WproBlock block, std::string_view password) {
    block[wpro::kPasswordFlag] = 1;
    block[wpro::kPasswordLength] = static_cast<std::uint8_t>(std::min(password.size(), kLengthByteMax));
    const std::size_t n = std::min(password.size(), kLoginPasswordRoom);
    std::copy_n(password.begin(), n, block.begin() + wpro::kPassword);
}

void StorePassword(WproBlock block, std::string_view password) {
    block[wpro::kPasswordFlag] = 1;
    // Length and bytes are cut alike: a 20-byte password is stored as length 14 with its first 14
    // bytes.
    block[wpro::kPasswordLength] = static_cast<std::uint8_t>(std::min(password.size(), kMaxPasswordLength));
    StoreZeroPadded(block, wpro::kPassword, wpro::kPasswordField, password);
}

void StoreHint(WproBlock block, std::string_view hint) { StoreZeroPadded(block, wpro::kHint, wpro::kHintField, hint); }

}  // namespace wqx::security
