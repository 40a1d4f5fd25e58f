// The editor's content, caret and scrolling.
#include "hex_edit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleHints>

#include <algorithm>
#include <cstring>

#include "fonts.h"

namespace wqx::console {

// Keeps the edited bytes in one vector and turns a byte index into a caret position and a scroll
// offset. current_ is the byte the caret stands on and top_ the first byte shown; moving or
// scrolling changes these and then calls RepositionCaret, which derives the pixels. DeleteBytes
// and InsertBytes change the content, drop the selection and mark the layout stale, but leave the
// immediate repaint to their callers. keep_current_ decides whether current_ travels with the view
// in a scroll.
const char* const CHexEdit::kBinaryDataFormat = "application/x-qt-windows-mime;value=\"BinaryData\"";

CHexEdit::CHexEdit(QWidget* parent) : QAbstractScrollArea(parent), font_(FaceFont("Courier New")) {
    font_.setPixelSize(12);
    font_.setStyleHint(QFont::TypeWriter);
    font_.setFixedPitch(true);
    setFont(font_);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &CHexEdit::OnScrollBarAction);
    // The horizontal bar changes nothing in the view: whatever it is asked, it stays at 0.
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int) { horizontalScrollBar()->setSliderPosition(0); });
    const QFontMetrics metrics(font_);
    char_width_ = metrics.horizontalAdvance(u'0');
    line_height_ = metrics.height();
}

CHexEdit::~CHexEdit() = default;

void CHexEdit::LoadBuffer(const void* bytes, int length) {
    length = std::max(length, 0);
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    // A null pointer gives an empty range here and the resize then fills with zeros, so
    // LoadBuffer(nullptr, 4) yields four zero bytes. A negative length has already become 0.
    buffer_.assign(first, first + (bytes ? length : 0));
    buffer_.resize(static_cast<std::size_t>(length));
    has_buffer_ = true;
    length_ = length;
    sel_start_ = sel_end_ = -1;
    current_ = 0;
    caret_x_ = caret_y_ = 0;
    mode_ = kHighNibble;
    top_ = 0;
    layout_needed_ = true;
}

// The full length comes back even when less was copied: capacity 10 on 40 bytes copies 10 and
// returns 40. A zero or negative capacity leaves out untouched.
int CHexEdit::ReadBuffer(void* out, int capacity) const {
    const int n = std::clamp(capacity, 0, length_);
    if (n > 0) std::memcpy(out, buffer_.data(), static_cast<std::size_t>(n));
    return length_;
}

void CHexEdit::ShowColumns(bool address, bool hex, bool ascii, bool wide_address) {
    show_address_ = address;
    show_hex_ = hex;
    show_ascii_ = ascii;
    wide_address_ = wide_address;
    layout_needed_ = true;
}

void CHexEdit::Repaint() { viewport()->repaint(); }

QByteArray CHexEdit::Bytes() const {
    return QByteArray(reinterpret_cast<const char*>(buffer_.data()), static_cast<qsizetype>(length_));
}

// ---- content ------------------------------------------------------------------

std::pair<int, int> CHexEdit::OrderedSelection() const {
    // A selection extended backwards has its end before its start, so 9 and 4 come out as 4 and 9.
    // The clamp matters because the end can be length_ + 1, when a drag stops on the hex cell just
    // past the last byte.
    const int s = std::clamp(std::min(sel_start_, sel_end_), 0, length_);
    const int e = std::clamp(std::max(sel_start_, sel_end_), 0, length_);
    return {s, e};
}

void CHexEdit::SetSelection(int start, int end) {
    DestroyCaret();
    sel_start_ = start;
    sel_end_ = end;
    Repaint();
    CreateCaretAtStored();
}

void CHexEdit::DeleteBytes(int start, int end) {
    start = std::clamp(start, 0, length_);
    end = std::clamp(end, start, length_);
    buffer_.erase(buffer_.begin() + start, buffer_.begin() + end);
    sel_start_ = sel_end_ = -1;
    length_ -= end - start;
    // current_ may equal length_, the position after the last byte. Deleting 4 to 10 of 10 bytes
    // with current_ at 8 brings it to 4.
    if (current_ > length_) {
        current_ = length_;
        RepositionCaret(current_);
    }
    layout_needed_ = true;
}

// The new bytes are zeros for the caller to overwrite, and current_ keeps its index. count must
// not be negative, since it is cast to an unsigned size.
void CHexEdit::InsertBytes(int at, int count) {
    at = std::clamp(at, 0, length_);
    buffer_.insert(buffer_.begin() + at, static_cast<std::size_t>(count), std::uint8_t{0});
    sel_start_ = sel_end_ = -1;
    length_ += count;
    layout_needed_ = true;
}

// ---- caret ----------------------------------------------------------------------

QSize CHexEdit::AddressCaretSize() const { return {AddressDigits() * char_width_, line_height_}; }

QSize CHexEdit::EditCaretSize() const { return {char_width_, line_height_}; }

void CHexEdit::CreateCaretAtStored() {
    caret_size_ = caret_x_ == 0 && show_address_ ? AddressCaretSize() : EditCaretSize();
    caret_created_ = true;
    caret_shown_ = true;
    caret_blink_on_ = true;
    caret_timer_.start(std::max(QApplication::styleHints()->cursorFlashTime() / 2, 100), this);
    viewport()->update();
}

void CHexEdit::DestroyCaret() {
    caret_created_ = false;
    caret_shown_ = false;
    caret_timer_.stop();
    viewport()->update();
}

// Works relative to the view: with top_ 32 and index 53, r is 21, which is row 1, column 5. The
// high nibble is then 15 characters into the hex column and the low nibble 16.
void CHexEdit::RepositionCaret(int index) {
    const int r = index - top_;
    const int row = r / row_width_;
    const int column = r % row_width_;
    switch (mode_) {
    case kAddressColumn:
        caret_x_ = 0;
        break;
    case kAsciiColumn:
        caret_x_ = ascii_x_ + column * char_width_;
        break;
    case kHighNibble:
        caret_x_ = hex_x_ + 3 * column * char_width_;
        break;
    default:
        caret_x_ = hex_x_ + (3 * column + 1) * char_width_;
        break;
    }
    caret_y_ = row * line_height_;
    caret_size_ = mode_ == kAddressColumn ? AddressCaretSize() : EditCaretSize();
    // An index above the view gives a negative r, and division rounds towards zero, so -3 still
    // lands in row 0; the test on r hides that caret.
    caret_shown_ = viewport()->rect().contains(caret_x_, caret_y_) && r >= 0;
    caret_blink_on_ = true;
    viewport()->update();
}

// A horizontal step in the hex column goes by nibbles: right from byte 5's low nibble leads to
// byte 6's high one, left from its high nibble to byte 4's low one. Move(0, 0) keeps the byte but
// still scrolls towards it and places the caret, except in the address column, where Move does
// nothing.
void CHexEdit::Move(int dx, int dy) {
    switch (mode_) {
    case kAddressColumn:
        return;
    case kAsciiColumn:
        current_ += dy * row_width_ + dx;
        break;
    case kHighNibble:
        if (dx != 0) mode_ = kLowNibble;
        if (dx == -1) current_ -= 1;
        current_ += dy * row_width_;
        break;
    default:
        if (dx != 0) mode_ = kHighNibble;
        if (dx == 1) current_ += 1;
        current_ += dy * row_width_;
        break;
    }
    if (current_ < 0) current_ = 0;
    // A step past the end is undone rather than cut short: Down from byte 10 of 20 reaches 26 and
    // returns to 10, not to 19.
    if (current_ >= length_) current_ -= dy * row_width_ + dx;
    // A step past the end of a short content can still leave the caret beyond it.
    current_ = std::clamp(current_, 0, std::max(length_ - 1, 0));

    keep_current_ = true;
    if (current_ < top_) OnVScroll(Scroll::LineUp);
    if (current_ >= top_ + lines_ * row_width_) OnVScroll(Scroll::LineDown);
    keep_current_ = false;
    RepositionCaret(current_);
}

// ---- scrolling ------------------------------------------------------------------

void CHexEdit::OnVScroll(Scroll request, int position) {
    const int old_top = top_;
    const int page = lines_ * row_width_;
    switch (request) {
    case Scroll::LineUp:
        if (top_ > 0) top_ -= row_width_;
        break;
    case Scroll::LineDown:
        if (top_ < length_ - page) top_ += row_width_;
        break;
    case Scroll::PageUp:
        if (top_ > 0) top_ = std::max(top_ - page, 0);
        break;
    case Scroll::PageDown:
        if (top_ < length_ - page) top_ = std::min(top_ + page, length_ - page);
        break;
    case Scroll::ThumbTrack:
        top_ = std::max(position, 0) * row_width_;
        break;
    case Scroll::Other:
        break;
    }
    if (top_ != old_top) Repaint();

    SetScrollPos(top_ / row_width_);
    // Moves the caret's byte along with the view so that it keeps its screen row: when top_ goes
    // from 0 to 16, byte 5 becomes byte 21.
    if (!keep_current_) current_ = std::clamp(current_ + top_ - old_top, 0, std::max(length_ - 1, 0));
    RepositionCaret(current_);
}

void CHexEdit::OnScrollBarAction(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        OnVScroll(Scroll::LineUp);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        OnVScroll(Scroll::LineDown);
        break;
    case QAbstractSlider::SliderPageStepSub:
        OnVScroll(Scroll::PageUp);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        OnVScroll(Scroll::PageDown);
        break;
    case QAbstractSlider::SliderMove:
        OnVScroll(Scroll::ThumbTrack, verticalScrollBar()->sliderPosition());
        break;
    default:
        OnVScroll(Scroll::Other);
        break;
    }
    // The view decides where the bar stands, not the bar itself.
    SetScrollPos(top_ / row_width_);
}

void CHexEdit::SetScrollPos(int position) {
    // Without the blocker the scroll area would hear the value change and react to it, though
    // OnVScroll has already repainted the view.
    const QSignalBlocker quiet(verticalScrollBar());
    verticalScrollBar()->setValue(position);
}

void CHexEdit::scrollContentsBy(int, int) {}

}  // namespace wqx::console
