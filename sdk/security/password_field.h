// The password and hint fields of a WPRO block, and how a typed password is held
// against them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "security/wpro_block.h"

namespace wqx::security {

using WproBlock = std::span<std::uint8_t, wpro::kBlockSize>;

// The longest password the block can hold whole. A longer one would be stored with
// its full length but only these bytes, and could never be matched again.
inline constexpr std::size_t kMaxPasswordLength = wpro::kPasswordField;
inline constexpr std::size_t kMaxHintLength = wpro::kHintField;

// True when a password is set (flag byte non-zero).
bool HasPassword(WproBlock block);

// True when a login needs the stored password: the flag is set and the length is not 0.
// A cleared password (flag 1, length 0) opens the security disk with an empty one.
bool PasswordProtects(WproBlock block);

// The stored length must equal the password's, and the bytes the field holds (at most
// 14) must be equal. The controllers compare the same way, so a password a device
// takes is one the host takes, also for a length the field cannot hold whole.
bool PasswordMatches(WproBlock block, std::string_view password);

// What a login sends: flag 1, the length (a length beyond the byte is sent as 255,
// which no password the field holds has) and the password's bytes from 66, as many as
// the block has room for; the bytes after them stay as they were.
void PutLoginPassword(WproBlock block, std::string_view password);

// A new password (at most kMaxPasswordLength bytes), zero-padded; flag 1. An empty
// one is a cleared password: flag 1, length 0.
void StorePassword(WproBlock block, std::string_view password);

// The hint (at most kMaxHintLength bytes), zero-padded.
void StoreHint(WproBlock block, std::string_view hint);

}  // namespace wqx::security
