// The note text and the encoded text of the WPRO block.
#include <algorithm>
#include <string_view>

#include "security/wpro_session.h"
#include "wqx/security.h"

namespace wqx::security {

namespace {

// Rotated right within its 8 bits by `bits` (0 to 3).
std::uint8_t RotateRight(std::uint8_t byte, unsigned bits) {
    // For 0 bits both shifts are 0 and the byte stays as it is. 0x61 by 1 gives 0x30 | 0x80 =
    // 0xB0; the cast drops what was shifted above bit 7.
    return static_cast<std::uint8_t>((byte >> bits) | (byte << ((8 - bits) % 8)));
}

void EncodeText(WproBlock block, std::string_view text) {
    // The text must fit the 175-byte field, which SetText checks. Bytes behind a shorter text stay
    // as they were, so this length marks its end.
    block[wpro::kTextLength] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        block[wpro::kText + i] = RotateRight(static_cast<std::uint8_t>(text[i]), static_cast<unsigned>(i % 4));
}

int SetNote(std::string_view text, char letter) {
    // Exactly 40 bytes fit, leaving no zero behind them; 41 are refused before the device is
    // opened.
    if (text.size() > wpro::kNoteField) return 0;
    WproSession session(letter);
    if (!session.read()) return 0;
    const auto note = session.block().subspan(wpro::kNote, wpro::kNoteField);
    std::fill(note.begin(), note.end(), 0);
    std::copy(text.begin(), text.end(), note.begin());
    return session.write() ? 1 : 0;
}

int SetText(std::string_view text, std::uint8_t* block_copy, char letter) {
    if (text.size() > wpro::kTextField) return 0;
    WproSession session(letter);
    // This entry point alone gives up when the lock fails.
    if (!session.opened() || !session.locked() || !session.read()) return 0;
    EncodeText(session.block(), text);
    // `block_copy` needs room for 512 bytes. It is filled before the write, so it holds the edited
    // block even when the write fails.
    std::copy(session.block().begin(), session.block().end(), block_copy);
    return session.write() ? 1 : 0;
}

}  // namespace

}  // namespace wqx::security

extern "C" {

int SetWPRONote(const char* text, char letter) {
    if (text == nullptr) return 0;
    return wqx::security::SetNote(text, letter);
}

int GetWPRONote(char* buffer, char letter) {
    using namespace wqx::security;
    if (buffer == nullptr) return 0;
    WproSession session(letter);
    if (!session.read()) return 0;
    const auto field = session.block().subspan(wpro::kNote, wpro::kNoteField);
    // A full field has no zero; the search then ends at the field's end and all 40 bytes are
    // copied, with no terminator added.
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    std::copy(field.begin(), end, buffer);
    return 1;
}

int SetWPROText(const char* text, uint8_t* block_copy, char letter) {
    if (text == nullptr || block_copy == nullptr) return 0;
    return wqx::security::SetText(text, block_copy, letter);
}

}  // extern "C"
