// The volume label of a FAT volume as every system reads it: 11 bytes, space-padded,
// in the boot sector and as the root directory's label entry. One set of rules for
// every formatter of the library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wqx::partition {

inline constexpr std::size_t kVolumeLabelLength = 11;

using VolumeLabel = std::array<std::uint8_t, kVolumeLabelLength>;

// What the boot sector of a volume without a label holds.
inline constexpr VolumeLabel kNoNameLabel{'N', 'O', ' ', 'N', 'A', 'M', 'E', ' ', ' ', ' ', ' '};

// The stored form of `text`: ASCII letters in upper case (as the systems that write
// labels store them), padded with spaces. Nothing for a text that cannot be stored as
// it stands: longer than 11 bytes, empty, starting with a space, or holding a control
// character, a byte above 0x7E or one of " * + , . / : ; < = > ? [ \ ] |.
std::optional<VolumeLabel> MakeVolumeLabel(std::string_view text);

}  // namespace wqx::partition
