// The editor's layout and painting. Everything is drawn into an off-screen image that
// is copied to the window in one step, so the view never flickers.
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

#include "hex_edit.h"

namespace wqx::console {

namespace {

QString HexCell(std::uint8_t byte) {
    const char cell[] = {kHexDigits[byte >> 4], kHexDigits[byte & 0x0F], ' '};
    return QString::fromLatin1(cell, 3);
}

QChar AsciiChar(std::uint8_t byte) {
    return byte >= 0x20 && byte <= 0x7E ? QChar(static_cast<char16_t>(byte)) : QChar(u'.');
}

QString AddressText(int index, int digits) {
    return QStringLiteral("%1").arg(static_cast<unsigned>(index), digits, 16, QChar(u'0')).toUpper();
}

}  // namespace

// Derives the text metrics and column positions from the font, the viewport and the shown columns.
// It divides by row_width_, which must not be zero, and settles lines_ before the scroll bars use
// it.
void CHexEdit::ComputeLayout() {
    const QFontMetrics metrics(font_);
    char_width_ = metrics.horizontalAdvance(u'0');
    // At least 1, because the viewport height is divided by it here and in PaintContent.
    line_height_ = std::max(metrics.height(), 1);
    // One character more than the address digits leaves a gap before the hex column; with 8 digits
    // and 10-pixel characters it starts at 90.
    hex_x_ = show_address_ ? (AddressDigits() + 1) * char_width_ : 0;
    ascii_x_ = show_hex_ ? hex_x_ + 3 * row_width_ * char_width_ : hex_x_;

    lines_ = viewport()->height() / line_height_;
    partial_page_ = false;
    if (row_width_ * lines_ > length_) {
        lines_ = (length_ + row_width_ / 2) / row_width_;
        if (length_ % row_width_ != 0) {
            lines_ += 1;
            partial_page_ = true;
        }
    }
    layout_needed_ = false;
    UpdateScrollBars();
}

// The bars take the range, page and position of the view; a bar that cannot scroll is
// shown disabled rather than hidden.
void CHexEdit::UpdateScrollBars() {
    QScrollBar* vertical = verticalScrollBar();
    const int last_row = length_ / row_width_ - 1;
    // With 512 bytes in rows of 16 and 10 lines, last_row is 31 and the maximum 22, so the lowest
    // position shows rows 22 to 31. Without data last_row is -1 and the clamp gives 0.
    const int vertical_max = std::max(last_row - lines_ + 1, 0);
    vertical->setRange(0, vertical_max);
    vertical->setPageStep(std::max(lines_, 1));
    vertical->setSingleStep(1);
    // top_ is a byte offset, while the bar counts rows.
    SetScrollPos(top_ / row_width_);
    vertical->setEnabled(vertical_max > 0 || last_row > lines_);

    const int columns =
        (show_address_ ? AddressDigits() : 0) + (show_hex_ ? 3 * row_width_ : 0) + (show_ascii_ ? row_width_ : 0);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, columns * char_width_);
    horizontal->setPageStep(1);
    const QSignalBlocker quiet(horizontal);
    horizontal->setValue(0);
}

void CHexEdit::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels and told its ratio, so painting stays in logical
    // coordinates: at ratio 2 an 800 by 600 viewport gets 1600 by 1200 pixels.
    QImage image(viewport()->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        // The inner scope ends this painter before the image is drawn to the window. The caret
        // comes last since it inverts the pixels already there.
        QPainter p(&image);
        p.setFont(font_);
        if (has_buffer_) PaintContent(p);
        PaintCaret(p);
    }
    QPainter window(viewport());
    window.drawImage(0, 0, image);
}

void CHexEdit::PaintContent(QPainter& p) {
    if (layout_needed_) ComputeLayout();
    // Rounded down to whole rows, so a row cut off by the lower edge is not painted: height 205
    // with 20-pixel lines gives 200.
    const int bottom = (viewport()->height() / line_height_) * line_height_;
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setPen(palette().color(QPalette::Text));
    p.setBackground(palette().color(QPalette::Base));
    if (show_address_) PaintAddresses(p, bottom);
    if (show_hex_) PaintHex(p, bottom);
    if (show_ascii_) PaintAscii(p, bottom);
}

// Character by character on the grid of the character width, so that the columns and
// the hit test agree whatever fractional advance the font has.
void CHexEdit::DrawChars(QPainter& p, int x, int y, const QString& text) const {
    const int baseline = y + p.fontMetrics().ascent();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QRect cell(x + static_cast<int>(i) * char_width_, y, char_width_, line_height_);
        if (p.backgroundMode() == Qt::OpaqueMode) p.fillRect(cell, p.background());
        p.drawText(QPoint(cell.x(), baseline), QString(text[i]));
    }
}

void CHexEdit::PaintAddresses(QPainter& p, int bottom) {
    int y = 0;
    for (int index = top_; index < length_ && y < bottom; index += row_width_, y += line_height_)
        DrawChars(p, address_x_, y, AddressText(index, AddressDigits()));
}

void CHexEdit::PaintHex(QPainter& p, int bottom) {
    // Cell-by-cell painting is needed only while a selection lies in this column; otherwise whole
    // rows in one colour are enough.
    if (HasSelection() && (mode_ == kHighNibble || mode_ == kLowNibble)) {
        PaintCellRun(p, hex_x_, 3 * char_width_, bottom, true);
        return;
    }
    for (int index = top_, y = 0; index < length_ && y < bottom; index += row_width_, y += line_height_) {
        QString row;
        for (int i = index; i < std::min(index + row_width_, length_); ++i) row += HexCell(buffer_[i]);
        // A short last row is padded with blanks to full width, 48 characters for 16 bytes, so its
        // empty cells get the background too.
        DrawChars(p, hex_x_, y, row.leftJustified(3 * row_width_, u' '));
    }
}

void CHexEdit::PaintAscii(QPainter& p, int bottom) {
    if (HasSelection() && mode_ == kAsciiColumn) {
        PaintCellRun(p, ascii_x_, char_width_, bottom, false);
        return;
    }
    for (int index = top_, y = 0; index < length_ && y < bottom; index += row_width_, y += line_height_) {
        QString row;
        for (int i = index; i < std::min(index + row_width_, length_); ++i) row += AsciiChar(buffer_[i]);
        DrawChars(p, ascii_x_, y, row);
    }
}

// One cell per byte from the top of the view: before, inside and after the selection.
void CHexEdit::PaintCellRun(QPainter& p, int x0, int step, int bottom, bool hex) {
    const auto [s, e] = OrderedSelection();
    const QColor text = palette().color(QPalette::Text);
    const QColor base = palette().color(QPalette::Base);
    const QColor highlighted_text = palette().color(QPalette::HighlightedText);
    const QColor highlight = palette().color(QPalette::Highlight);
    int x = x0;
    int y = 0;
    for (int index = top_; index < length_ && y < bottom; ++index) {
        // The range is half open: s = 4 and e = 6 highlight bytes 4 and 5.
        const bool selected = index >= s && index < e;
        p.setPen(selected ? highlighted_text : text);
        p.setBackground(selected ? highlight : base);
        DrawChars(p, x, y, hex ? HexCell(buffer_[index]) : QString(AsciiChar(buffer_[index])));
        x += step;
        // Counted from top_, not from zero: with top_ 32 and rows of 16, byte 47 is the sixteenth
        // cell and ends the row.
        if ((index - top_ + 1) % row_width_ == 0) {
            x = x0;
            y += line_height_;
        }
    }
    // PaintContent sets the colours once for its columns, so the ASCII column drawn after the hex
    // column relies on them being put back.
    p.setPen(text);
    p.setBackground(base);
}

void CHexEdit::PaintCaret(QPainter& p) {
    if (!caret_created_ || !caret_shown_ || !caret_blink_on_ || !hasFocus()) return;
    // XOR with white inverts the pixels below, so a white background turns black and black text
    // turns white.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(QRect(QPoint(caret_x_, caret_y_), caret_size_), Qt::white);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

}  // namespace wqx::console
