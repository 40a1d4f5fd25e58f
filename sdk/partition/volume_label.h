// The name bytes of a FAT volume label entry, as every formatter of the library stores
// them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wqx::partition {

inline constexpr std::size_t kFatLabelLength = 11;

// The label's first 11 bytes, up to a zero byte, zero-filled. False (and a name of
// zeros) when that leaves nothing: the volume then gets no label entry.
bool make_fat_label(std::string_view label, std::array<std::uint8_t, kFatLabelLength>& name);

}  // namespace wqx::partition
