// The editor's keys, characters, mouse and focus.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>

#include "hex_edit.h"

namespace wqx::console {

namespace {

// The character a key produces, in the codes of the single-byte character set: control
// codes for Ctrl+letter, 8 Backspace, 9 Tab, 13 Enter, 27 Esc; 0 for keys that produce
// none (arrows, Delete, function keys) and for characters beyond Latin-1.
unsigned CharCode(const QKeyEvent& e, bool ctrl) {
    // These keys are settled by key code before the text is read, because text() can carry a
    // control character for them; Delete, for one, must come out as 0.
    switch (e.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Delete:
        return 0;
    default:
        break;
    }
    // Gives the letter's place in the alphabet: Ctrl+C is 3, Ctrl+V 22, Ctrl+X 24 and Ctrl+Z 26,
    // the codes OnChar tests for.
    if (ctrl && e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z) return static_cast<unsigned>(e.key() - Qt::Key_A + 1);
    const QString text = e.text();
    if (text.isEmpty()) return 0;
    const char16_t c = text.front().unicode();
    return c >= 1 && c <= 0xFF && c != 0x7F ? c : 0;
}

bool IsNibbleMode(int mode) { return mode == CHexEdit::kHighNibble || mode == CHexEdit::kLowNibble; }

int DigitValue(unsigned code) {
    if (code >= '0' && code <= '9') return static_cast<int>(code - '0');
    if (code >= 'a' && code <= 'f') return static_cast<int>(code - 'a' + 10);
    return -1;
}

}  // namespace

// ---- events ---------------------------------------------------------------------

bool CHexEdit::event(QEvent* e) {
    // Every key belongs to the control: no shortcut of the dialog takes one away.
    if (e->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary key press.
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

// Tab and Shift+Tab switch columns instead of moving the focus.
bool CHexEdit::focusNextPrevChild(bool) { return false; }

void CHexEdit::keyPressEvent(QKeyEvent* e) {
    const bool shift = (e->modifiers() & Qt::ShiftModifier) != 0;
    const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
    OnKeyDown(e->key(), shift, ctrl);
    // One press can take both paths. Tab switches columns in OnKeyDown and its code 9 is then
    // ignored by OnChar, while Backspace acts only in OnChar and Delete only in OnKeyDown.
    if (const unsigned code = CharCode(*e, ctrl); code != 0) OnChar(code, ctrl);
    e->accept();
}

void CHexEdit::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        OnLButtonDown(e->position().toPoint(), (e->modifiers() & Qt::ShiftModifier) != 0);
}

void CHexEdit::mouseMoveEvent(QMouseEvent* e) {
    if ((e->buttons() & Qt::LeftButton) != 0) OnMouseMove(e->position().toPoint());
}

void CHexEdit::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) OnLButtonUp();
}

// Qt sends the second press of a double click here and not to mousePressEvent, so it neither moves
// the caret nor starts a drag.
void CHexEdit::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

void CHexEdit::focusInEvent(QFocusEvent* e) {
    if (has_buffer_ && !HasSelection()) CreateCaretAtStored();
    QAbstractScrollArea::focusInEvent(e);
}

void CHexEdit::focusOutEvent(QFocusEvent* e) {
    DestroyCaret();
    QAbstractScrollArea::focusOutEvent(e);
}

void CHexEdit::timerEvent(QTimerEvent* e) {
    if (e->timerId() != caret_timer_.timerId()) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    caret_blink_on_ = !caret_blink_on_;
    viewport()->update(QRect(QPoint(caret_x_, caret_y_), caret_size_));
}

// The edit commands on the bytes.
void CHexEdit::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    menu.addAction(tr("&Undo"))->setEnabled(false);
    menu.addSeparator();
    const bool selection = has_buffer_ && HasSelection();
    menu.addAction(tr("Cu&t"), this, &CHexEdit::OnEditCut)->setEnabled(selection);
    menu.addAction(tr("&Copy"), this, &CHexEdit::OnEditCopy)->setEnabled(selection);
    menu.addAction(tr("&Paste"), this, &CHexEdit::OnEditPaste)->setEnabled(has_buffer_);
    menu.addAction(tr("&Delete"), this, &CHexEdit::OnEditClear)->setEnabled(selection);
    menu.addSeparator();
    menu.addAction(tr("Select &All"), this, &CHexEdit::OnEditSelectAll)->setEnabled(has_buffer_);
    menu.exec(e->globalPos());
}

// ---- keys -----------------------------------------------------------------------

void CHexEdit::OnKeyDown(int key, bool shift, bool ctrl) {
    if (!has_buffer_) return;
    // Scrolling done for a key never moves the caret's byte by itself.
    const bool keep = keep_current_;
    keep_current_ = true;
    switch (key) {
    case Qt::Key_Down:
        MoveKey(0, 1, shift, true);
        break;
    case Qt::Key_Up:
        MoveKey(0, -1, shift, false);
        break;
    case Qt::Key_Right:
        MoveKey(1, 0, shift, true);
        break;
    case Qt::Key_Left:
        MoveKey(-1, 0, shift, false);
        break;
    case Qt::Key_PageUp:
        PageKey(Scroll::PageUp, shift);
        break;
    case Qt::Key_PageDown:
        PageKey(Scroll::PageDown, shift);
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        HomeEndKey(key == Qt::Key_End, shift, ctrl);
        break;
    case Qt::Key_Insert:
        // Inserts as many zero bytes as are selected, 4 for a selection from 4 to 8. With no
        // selection the difference is 0 and the floor makes it one byte.
        InsertBytes(current_, std::max(1, sel_end_ - sel_start_));
        Repaint();
        break;
    case Qt::Key_Delete:
        if (HasSelection()) {
            OnEditClear();
        } else if (current_ < length_) {
            DeleteBytes(current_, current_ + 1);
        }
        Repaint();
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // The mode changes before the call, since Move returns at once in the address column.
        mode_ = mode_ == kAddressColumn || mode_ == kAsciiColumn ? kHighNibble : kAsciiColumn;
        Move(0, 0);
        break;
    default:
        break;
    }
    keep_current_ = keep;
}

void CHexEdit::ExtendSelection() {
    if (sel_start_ == -1) sel_start_ = current_;
}

// The end is exclusive. In the hex column Shift+Right from byte 5's high nibble only reaches its
// low nibble, so 1 is added and the range is 5 to 6; in the ASCII column the caret has already
// stepped to 6, which is the end as it stands.
void CHexEdit::EndSelectionAtCurrent(bool after_nibble) {
    sel_end_ = current_ + (after_nibble && IsNibbleMode(mode_) ? 1 : 0);
    Repaint();
}

void CHexEdit::MoveKey(int dx, int dy, bool shift, bool end_after_nibble) {
    if (!shift) {
        ClearSelection();
        Move(dx, dy);
        return;
    }
    // The anchor has to be taken before Move changes current_; an anchor that is already set
    // stays, so repeated presses extend one selection.
    ExtendSelection();
    Move(dx, dy);
    EndSelectionAtCurrent(end_after_nibble);
}

void CHexEdit::PageKey(Scroll request, bool shift) {
    shift ? ExtendSelection() : ClearSelection();
    OnVScroll(request);
    Move(0, 0);
    if (shift) EndSelectionAtCurrent(false);
}

void CHexEdit::HomeEndKey(bool end, bool shift, bool ctrl) {
    shift ? ExtendSelection() : ClearSelection();
    // Rows are counted from the start of the content: byte 37 belongs to the row starting at 32,
    // and End takes it to 47 or to the last byte if that comes first.
    const int row_start = current_ - current_ % row_width_;
    if (!end && ctrl) {
        OnVScroll(Scroll::ThumbTrack, 0);
        if (!shift) current_ = 0;
    } else if (!end) {
        current_ = row_start;
    } else if (ctrl) {
        current_ = length_ - 1;
        // Rounds to the nearest row. With 100 bytes and 4 lines this is 108 / 16 - 4 = 2, so the
        // view starts at byte 32 and ends at 95; the Move below then scrolls one more row to bring
        // byte 99 in.
        OnVScroll(Scroll::ThumbTrack, partial_page_ ? 0 : (length_ + row_width_ / 2) / row_width_ - lines_);
    } else {
        current_ = std::min(row_start + row_width_ - 1, length_ - 1);
    }
    Move(0, 0);
    if (shift) EndSelectionAtCurrent(false);
}

// ---- characters -----------------------------------------------------------------

void CHexEdit::OnChar(unsigned code, bool ctrl) {
    if (!has_buffer_ || code == 9) return;
    // The clipboard codes are handled before ClearSelection below, which would leave copy and cut
    // nothing to work on. Code 26 is swallowed here, so it is not stored as a character.
    if (ctrl && (code == 3 || code == 22 || code == 24 || code == 26)) {
        if (code == 3 && HasSelection()) OnEditCopy();
        if (code == 22) OnEditPaste();
        if (code == 24 && HasSelection()) OnEditCut();
        return;
    }
    if (code == 8) {
        if (current_ > 0) {
            // Stepping back first makes current_ name the byte to delete, and afterwards the one
            // that followed it. DeleteBytes places the caret only when it has to clip current_,
            // hence the call below.
            current_ -= 1;
            DeleteBytes(current_, current_ + 1);
            RepositionCaret(current_);
            Repaint();
        }
        return;
    }
    ClearSelection();
    if (mode_ == kAddressColumn) return;
    if (mode_ == kAsciiColumn) {
        // A click can leave current_ at length_, where there is no byte to overwrite; typing there
        // changes no content.
        if (current_ < length_) buffer_[current_] = static_cast<std::uint8_t>(code);
        Move(1, 0);
        Repaint();
        return;
    }
    const int digit = DigitValue(code);
    if (digit >= 0) {
        if (current_ < length_) {
            std::uint8_t& byte = buffer_[current_];
            const auto value = static_cast<std::uint8_t>(digit);
            // Replaces one half and keeps the other: on 3A the digit 7 gives 7A from the high
            // nibble and 37 from the low one. Move then goes to the next nibble, so two digits
            // fill a byte.
            byte = mode_ == kHighNibble ? static_cast<std::uint8_t>((byte & 0x0F) | (value << 4))
                                        : static_cast<std::uint8_t>((byte & 0xF0) | value);
        }
        Move(1, 0);
    }
    Repaint();
}

// ---- mouse ----------------------------------------------------------------------

// The point's column c and row; on a hit the caret's byte and mode are set.
bool CHexEdit::HitTest(QPoint point, int& column, int& row) {
    if (line_height_ <= 0 || char_width_ <= 0) return false;
    row = point.y() / line_height_;
    // Row lines_ itself is accepted, one beyond the count of lines_ rows, which start at 0.
    if (row < 0 || row > lines_ || row * row_width_ > length_) return false;
    // c counts characters from 1, so a pointer within the first character gives 1 and the address
    // test can use <=.
    int c = (point.x() + char_width_) / char_width_;
    const int first = top_ + row * row_width_;
    const int h = hex_x_ / char_width_;
    const int a = ascii_x_ / char_width_;
    int index = 0;
    int mode = 0;
    if (show_address_ && c <= AddressDigits()) {
        mode = kAddressColumn;
        index = first;
        c = 0;
    } else if (show_hex_ && c < h + 3 * row_width_) {
        // Counted from the hex column's first character, a click on a digit selects its
        // nibble and one on a cell's trailing space the next byte's high nibble.
        int d = c - h;
        // With the hex column at character 10, a click on its second character gives c = 12 and d
        // = 2, which becomes 1: byte 0, low nibble. The third gives d = 3, which stays: byte 1,
        // high nibble. Adding h back turns d into the caret's character position, counted from 0.
        if (d % 3 != 0) d -= 1;
        index = first + d / 3;
        mode = d % 3 == 1 ? kLowNibble : kHighNibble;
        c = d + h;
    } else if (show_ascii_ && c <= a + row_width_) {
        // The character under the pointer.
        const int offset = std::max(c - 1 - a, 0);
        mode = kAsciiColumn;
        index = first + offset;
        c = a + offset;
    } else {
        return false;
    }
    // An index equal to length_ is a hit, the place just after the last byte. On a miss current_,
    // mode_ and column keep their values, though row has been written.
    if (index > length_) return false;
    current_ = index;
    mode_ = mode;
    column = c;
    return true;
}

void CHexEdit::OnLButtonDown(QPoint point, bool shift) {
    setFocus(Qt::MouseFocusReason);
    if (!has_buffer_) return;
    // The anchor is the caret's byte from before the click, so it is stored before HitTest
    // overwrites current_. With the caret on byte 5, a Shift+click on a digit of byte 9 selects 5
    // to 10.
    if (shift) sel_start_ = current_;
    int column = 0;
    int row = 0;
    if (HitTest(point, column, row)) {
        caret_x_ = column * char_width_;
        caret_y_ = row * line_height_;
        CreateCaretAtStored();
        if (shift) {
            sel_end_ = current_ + (IsNibbleMode(mode_) ? 1 : 0);
            Repaint();
        }
    } else if (shift && sel_end_ == -1) {
        sel_end_ = sel_start_;
    }
    if (!shift) {
        // Whether this press starts a drag is known once the pointer moves far enough
        // with the button held, or the button is released.
        drag_pending_ = true;
        drag_origin_ = point;
        return;
    }
    if (!HasSelection()) caret_shown_ = caret_created_;
}

void CHexEdit::OnMouseMove(QPoint point) {
    if (drag_pending_) {
        // Small movements below the platform's drag distance still count as a click, so they leave
        // an existing selection alone.
        if ((point - drag_origin_).manhattanLength() < QApplication::startDragDistance()) return;
        drag_pending_ = false;
        sel_start_ = sel_end_ = current_;
    }
    if (!has_buffer_ || sel_start_ == -1) return;
    const int height = viewport()->height();
    // A pointer outside the view scrolls one row for each move event. It is then pulled back to
    // the edge so that HitTest can find the byte there, which replaces whatever current_ became in
    // the scroll.
    if (point.y() < 0) {
        OnVScroll(Scroll::LineUp);
        point.setY(0);
    } else if (point.y() >= height) {
        OnVScroll(Scroll::LineDown);
        point.setY(height - 1);
    }
    const int old_end = sel_end_;
    int column = 0;
    int row = 0;
    if (HitTest(point, column, row)) sel_end_ = current_ + (IsNibbleMode(mode_) ? 1 : 0);
    if (HasSelection()) DestroyCaret();
    if (sel_end_ != old_end) Repaint();
}

void CHexEdit::OnLButtonUp() {
    // Once a drag has begun the flag is already off, so the release keeps the selection the drag
    // made.
    if (!drag_pending_) return;
    // A press that never became a drag: a click.
    drag_pending_ = false;
    if (HasSelection()) ClearSelection();
    caret_shown_ = caret_created_;
    viewport()->update();
}

}  // namespace wqx::console
