// The editor's edit commands and the clipboard: the selected bytes are offered raw
// (format "BinaryData") and as text (hex cells, or characters in the ASCII column).
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <cstring>

#include "hex_edit.h"

namespace wqx::console {

namespace {

QByteArray SelectionText(const std::uint8_t* bytes, int count, bool characters) {
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        if (characters) {
            text += b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.';
        } else {
            text += kHexDigits[b >> 4];
            text += kHexDigits[b & 0x0F];
            text += ' ';
        }
    }
    return text;
}

}  // namespace

void CHexEdit::OnEditCopy() {
    if (!has_buffer_ || !HasSelection()) return;
    const auto [s, e] = OrderedSelection();
    const std::uint8_t* first = buffer_.data() + s;
    auto* offer = new QMimeData;
    offer->setData(QString::fromLatin1(kBinaryDataFormat), QByteArray(reinterpret_cast<const char*>(first), e - s));
    offer->setText(QString::fromLatin1(SelectionText(first, e - s, mode_ == kAsciiColumn)));
    // The clipboard takes ownership of offer.
    QGuiApplication::clipboard()->setMimeData(offer);
}

void CHexEdit::OnEditCut() {
    if (!has_buffer_ || !HasSelection()) return;
    OnEditCopy();
    const auto [s, e] = OrderedSelection();
    DeleteBytes(s, e);
    Repaint();
}

void CHexEdit::OnEditClear() {
    if (!has_buffer_ || !HasSelection()) return;
    const auto [s, e] = OrderedSelection();
    current_ = s;
    DeleteBytes(s, e);
    RepositionCaret(current_);
    Repaint();
}

void CHexEdit::OnEditSelectAll() {
    if (!has_buffer_) return;
    sel_start_ = 0;
    sel_end_ = length_;
    DestroyCaret();
    Repaint();
}

void CHexEdit::OnEditPaste() {
    if (!has_buffer_) return;
    const QMimeData* offer = QGuiApplication::clipboard()->mimeData();
    if (offer == nullptr) return;
    QByteArray bytes;
    // The raw format is tried first because a copy offers both: the bytes 41 0A as hex text would
    // go in as the six characters "41 0A ".
    if (const QString binary = QString::fromLatin1(kBinaryDataFormat); offer->hasFormat(binary)) {
        bytes = offer->data(binary);
    } else if (offer->hasText()) {
        // Text goes in as its characters' bytes; it is not read back as hex digits.
        bytes = offer->text().toUtf8();
    } else {
        return;
    }
    const int n = static_cast<int>(bytes.size());
    const int remembered = current_;
    int at = 0;
    if (!HasSelection()) {
        // A low nibble counts as being inside the byte, so with current_ at 5 the insertion goes
        // to 6, and from the high nibble to 5.
        at = std::min(current_ + (mode_ == kLowNibble ? 1 : 0), length_);
        InsertBytes(at, n);
    } else {
        const auto [s, e] = OrderedSelection();
        at = s;
        DeleteBytes(s, e);
        InsertBytes(at, n);
    }
    if (n > 0) std::memcpy(buffer_.data() + at, bytes.constData(), static_cast<std::size_t>(n));
    // DeleteBytes may have pulled current_ back: replacing 2 to 10 of 10 bytes with 8 others drops
    // it from 9 to 2, and this restores 9.
    current_ = std::min(remembered, length_);
    Repaint();
}

}  // namespace wqx::console
