/*
 * Turns a text into the 11 padded bytes of a volume label: length and first byte are checked
 * first, then the characters, and only an accepted text is upper-cased into a space-filled array.
 */
#include "partition/volume_label.h"

#include <algorithm>

namespace wqx::partition {

namespace {

constexpr std::string_view kForbidden = "\"*+,./:;<=>?[\\]|";

bool Storable(char c) {
    // Where char is signed, a byte such as 0xE9 would compare as negative without this cast.
    const auto byte = static_cast<unsigned char>(c);
    // Bytes above 0x7E would depend on the reader's code page.
    return byte >= 0x20 && byte <= 0x7E && kForbidden.find(c) == std::string_view::npos;
}

std::uint8_t Upper(char c) { return static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

}  // namespace

std::optional<VolumeLabel> MakeVolumeLabel(std::string_view text) {
    if (text.empty() || text.size() > kVolumeLabelLength || text.front() == ' ') return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), Storable)) return std::nullopt;
    VolumeLabel label;
    label.fill(' ');
    std::transform(text.begin(), text.end(), label.begin(), Upper);
    return label;
}

}  // namespace wqx::partition
