// A custom-painted byte editor: rows of 16 bytes with an address, a hex and an ASCII
// column, a caret that edits one nibble or one character, insertion and deletion,
// keyboard and mouse selection, and the clipboard (raw bytes and text).
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QFont>
#include <QPoint>
#include <QSize>

#include <cstdint>
#include <vector>

class QPainter;

namespace wqx::console {

// The digits of a byte's hex cell, drawn and copied alike.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

class CHexEdit : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Where the caret is.
    enum Mode { kAddressColumn = 0, kAsciiColumn = 1, kHighNibble = 2, kLowNibble = 3 };

    // The clipboard format of raw bytes (the registered format "BinaryData").
    static const char* const kBinaryDataFormat;

    explicit CHexEdit(QWidget* parent = nullptr);
    ~CHexEdit() override;

    // A copy of `length` bytes becomes the content; caret on the first byte's high
    // nibble, view at the start, no selection.
    void LoadBuffer(const void* bytes, int length);
    // Copies up to `capacity` bytes from the start; returns the content's length.
    int ReadBuffer(void* out, int capacity) const;
    void ShowColumns(bool address, bool hex, bool ascii, bool wide_address);
    // Invalidate, erase and paint now.
    void Repaint();

    // The edit commands.
    void OnEditClear();
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditSelectAll();
    void OnEditUndo() {}

    // State, for the owner and for tests.
    bool HasBuffer() const { return has_buffer_; }
    QByteArray Bytes() const;
    int Length() const { return length_; }
    int Top() const { return top_; }
    int Current() const { return current_; }
    int CaretMode() const { return mode_; }
    int SelectionStart() const { return sel_start_; }
    int SelectionEnd() const { return sel_end_; }
    int LinesPerPage() const { return lines_; }
    bool PartialPage() const { return partial_page_; }
    int CharWidth() const { return char_width_; }
    int LineHeight() const { return line_height_; }
    int HexX() const { return hex_x_; }
    int AsciiX() const { return ascii_x_; }
    QPoint CaretPos() const { return {caret_x_, caret_y_}; }
    bool CaretVisible() const { return caret_created_ && caret_shown_; }
    QSize CaretSize() const { return caret_size_; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    enum class Scroll { LineUp, LineDown, PageUp, PageDown, ThumbTrack, Other };

    // Input, in the terms of the key and character events.
    void OnKeyDown(int key, bool shift, bool ctrl);
    void OnChar(unsigned code, bool ctrl);
    void OnVScroll(Scroll request, int position = 0);
    void OnScrollBarAction(int action);
    void SetScrollPos(int position);
    void OnLButtonDown(QPoint point, bool shift);
    void OnMouseMove(QPoint point);
    void OnLButtonUp();

    // Keys that move the caret, with or without extending the selection.
    void MoveKey(int dx, int dy, bool shift, bool end_after_nibble);
    void PageKey(Scroll request, bool shift);
    void HomeEndKey(bool end, bool shift, bool ctrl);
    void ExtendSelection();
    void EndSelectionAtCurrent(bool after_nibble);

    // Caret movement and placement.
    void Move(int dx, int dy);
    void RepositionCaret(int index);
    void CreateCaretAtStored();
    void DestroyCaret();
    QSize AddressCaretSize() const;
    QSize EditCaretSize() const;

    // Content changes.
    void SetSelection(int start, int end);
    void ClearSelection() { SetSelection(-1, -1); }
    bool HasSelection() const { return sel_start_ != -1; }
    void DeleteBytes(int start, int end);
    void InsertBytes(int at, int count);
    std::pair<int, int> OrderedSelection() const;

    // Layout and painting.
    int AddressDigits() const { return wide_address_ ? 8 : 4; }
    void ComputeLayout();
    void UpdateScrollBars();
    void PaintContent(QPainter& p);
    void PaintAddresses(QPainter& p, int bottom);
    void PaintHex(QPainter& p, int bottom);
    void PaintAscii(QPainter& p, int bottom);
    void PaintCellRun(QPainter& p, int x0, int step, int bottom, bool hex);
    void PaintCaret(QPainter& p);
    void DrawChars(QPainter& p, int x, int y, const QString& text) const;

    bool HitTest(QPoint point, int& column, int& row);

    std::vector<std::uint8_t> buffer_;
    bool has_buffer_ = false;
    int length_ = 0;
    int top_ = 0;
    int current_ = 0;
    int mode_ = kAddressColumn;
    int sel_start_ = -1;
    int sel_end_ = -1;
    const int row_width_ = 16;
    int lines_ = 1;
    bool show_address_ = true;
    bool show_ascii_ = true;
    bool show_hex_ = true;
    bool wide_address_ = true;
    bool keep_current_ = false;
    bool partial_page_ = true;
    QFont font_;
    int line_height_ = 0;
    int char_width_ = 0;
    bool layout_needed_ = true;
    int hex_x_ = 0;
    int ascii_x_ = 0;
    int address_x_ = 0;
    int caret_x_ = 0;
    int caret_y_ = 0;

    // The caret, drawn by the control itself.
    bool caret_created_ = false;
    bool caret_shown_ = false;
    bool caret_blink_on_ = true;
    QSize caret_size_;
    QBasicTimer caret_timer_;

    // A press without Shift waits to see whether the pointer is dragged.
    bool drag_pending_ = false;
    QPoint drag_origin_;
};

}  // namespace wqx::console
