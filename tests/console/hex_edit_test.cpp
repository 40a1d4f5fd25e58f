// The byte editor on a window of known size, driven by real key, character and mouse
// events. Each case is a short script:
//   Left S-Right C-End CS-Home Tab Ins Del Bksp Enter Esc PgUp PgDn   keys (S- Shift, C- Ctrl)
//   'x                                                               the character x typed
//   click:COL,ROW  S-click:COL,ROW  drag:COL,ROW,COL,ROW              the left button at the
//                                                                    middle of a character cell
//   copy cut paste clear selall                                      the edit commands
// With 8-digit addresses a row's characters are: address 0-7, hex cell of byte k at
// 9+3k (high digit), 10+3k (low digit), 11+3k (space), ASCII of byte k at 57+k.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QtTest>

#include <memory>

#include "hex_edit.h"

using wqx::console::CHexEdit;

namespace {

// "41 00 ff", "seq:N" (0, 1, 2, ... modulo 256) or "zeros:N".
QByteArray Bytes(const QString& text) {
    // The prefix is checked before the hex path because fromHex would otherwise pick stray digits
    // out of a word such as "seq:20".
    if (text.startsWith(u"seq:") || text.startsWith(u"zeros:")) {
        // A count of 0 gives an empty array, so "zeros:0" can name an empty content in a column
        // where the empty string already means "unchanged".
        const int n = text.section(u':', 1).toInt();
        QByteArray b(n, '\0');
        // The mask restarts the run every 256 bytes: in "seq:512" bytes 255, 256 and 257 hold ff,
        // 00 and 01.
        if (text.startsWith(u"seq:"))
            for (int i = 0; i < n; ++i) b[i] = static_cast<char>(i & 0xFF);
        return b;
    }
    // fromHex skips characters that are not hex digits, so the spaces between bytes are optional,
    // and an empty string gives an empty array.
    return QByteArray::fromHex(text.toLatin1());
}

// Taken from the editor's own constant, so the tests offer and read raw bytes under the format
// name that the editor declares.
const QString kBinary = QString::fromLatin1(CHexEdit::kBinaryDataFormat);

}  // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data fills the
// table for its namesake, which then runs once for each row. The scripts go through Run, which
// turns tokens into events or direct calls on edit_, and the test then compares the editor's
// content, caret and selection with the row. Load must come before Run wherever the case needs
// content.
class HexEditTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and again before each data row, so no row sees the caret,
    // selection or content left by another.
    void init();
    void cleanup();

    // The _data slot has to keep the exact name of its test plus the suffix, since Qt Test pairs
    // the two by name.
    void keys_data();
    void keys();
    void mouse_data();
    void mouse();
    void copy_data();
    void copy();
    void paste_data();
    void paste();
    void scroll_bar_data();
    void scroll_bar();
    void layout_data();
    void layout();

    void tab_keeps_the_focus();
    void painting_shows_whole_rows_only();
    void selection_is_painted_highlighted();
    void without_a_buffer_nothing_happens();
    void read_buffer_cuts_or_leaves_the_rest();

private:
    // Loads `content` and sizes the view to `rows` whole lines.
    void Load(const QByteArray& content, int rows = 8);
    // Plays the tokens from left to right; each acts on the state the one before it left.
    void Run(const QString& script);
    void Key(const QString& token);
    // Gives viewport coordinates, so the result suits events sent to the viewport and pixels of
    // the image from Grab, not positions in edit_ itself.
    QPoint Cell(int column, int row) const;
    QImage Grab();

    // Owns the whole widget tree. The two raw pointers below are children of this window and are
    // valid from init to cleanup.
    std::unique_ptr<QWidget> window_;
    CHexEdit* edit_ = nullptr;
    // A second widget that can take the focus, so that Tab has somewhere to go if the editor does
    // not keep the key for itself.
    QLineEdit* other_ = nullptr;
};

void HexEditTest::init() {
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 800);
    edit_ = new CHexEdit(window_.get());
    other_ = new QLineEdit(window_.get());
    other_->move(0, 760);
    // The system clipboard outlives the window, so it is emptied here to keep one row's copy out
    // of the next row's paste.
    QGuiApplication::clipboard()->clear();
}

// Deleting the window deletes its children too. edit_ and other_ are not reset and must not be
// used until init has run again.
void HexEditTest::cleanup() { window_.reset(); }

void HexEditTest::Load(const QByteArray& content, int rows) {
    window_->show();
    // The sizes read below are meaningful once the window is on screen, so the exposure is waited
    // for first.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // The part of the widget that is not viewport, such as borders and the scroll bar. Adding it
    // to the wanted view size makes the viewport itself a whole number of rows high.
    const QSize frame = edit_->size() - edit_->viewport()->size();
    // The last ASCII character is at column 57 + 15 = 72, so 80 columns show the full row and
    // leave a blank strip on the right where a click can miss.
    const QSize view(80 * edit_->CharWidth(), rows * edit_->LineHeight());
    edit_->resize(view + frame);
    // The new size may reach the viewport through the event loop, so the comparison is retried.
    // Loading before it settles would lay the rows out for the wrong height.
    QTRY_COMPARE(edit_->viewport()->size(), view);
    window_->activateWindow();
    edit_->setFocus();
    // As the owner does: load, choose the columns, repaint (which lays the view out).
    edit_->LoadBuffer(content.constData(), static_cast<int>(content.size()));
    // The first flag shows the address column and the last one chooses 8-digit addresses. The
    // column numbers in the scripts hold for this setting only.
    edit_->ShowColumns(true, true, true, true);
    edit_->Repaint();
}

QPoint HexEditTest::Cell(int column, int row) const {
    // Half a cell is added both ways to stay clear of cell borders. With cells 8 pixels wide and
    // 16 high, Cell(15, 0) is (124, 8).
    return {column * edit_->CharWidth() + edit_->CharWidth() / 2, row * edit_->LineHeight() + edit_->LineHeight() / 2};
}

void HexEditTest::Key(const QString& token) {
    // The single letters serve the Ctrl shortcuts, for example "C-V". Typed characters do not come
    // through here but through the quote form in Run.
    static const QMap<QString, Qt::Key> keys{
        {"Left", Qt::Key_Left},    {"Right", Qt::Key_Right}, {"Up", Qt::Key_Up},       {"Down", Qt::Key_Down},
        {"Home", Qt::Key_Home},    {"End", Qt::Key_End},     {"PgUp", Qt::Key_PageUp}, {"PgDn", Qt::Key_PageDown},
        {"Tab", Qt::Key_Tab},      {"Ins", Qt::Key_Insert},  {"Del", Qt::Key_Delete},  {"Bksp", Qt::Key_Backspace},
        {"Enter", Qt::Key_Return}, {"Esc", Qt::Key_Escape},  {"C", Qt::Key_C},         {"V", Qt::Key_V},
        {"X", Qt::Key_X},          {"Z", Qt::Key_Z},
    };
    Qt::KeyboardModifiers modifiers;
    QString name = token;
    // Splits at the first dash: "CS-Home" gives the prefix "CS", hence both modifiers, and the
    // name "Home". In "C-C" the first C is the modifier and the second the key.
    if (const qsizetype dash = token.indexOf(u'-'); dash > 0) {
        const QString prefix = token.left(dash);
        if (prefix.contains(u'S')) modifiers |= Qt::ShiftModifier;
        if (prefix.contains(u'C')) modifiers |= Qt::ControlModifier;
        name = token.mid(dash + 1);
    }
    // A misspelt token fails the row with its text. Without this check the lookup below would
    // yield key 0 and the script would seem to run.
    QVERIFY2(keys.contains(name), qPrintable("unknown key " + token));
    // The key goes straight to the editor, whereas the mouse events in Run go to its viewport,
    // because a scroll area receives those there.
    QTest::keyClick(edit_, keys.value(name), modifiers);
}

void HexEditTest::Run(const QString& script) {
    QWidget* view = edit_->viewport();
    // Splitting at spaces makes an empty script do nothing, and it also means that a space cannot
    // be written as a typed character.
    for (const QString& token : script.split(u' ', Qt::SkipEmptyParts)) {
        // For "drag:12,0,21,0" this holds 12, 0, 21, 0, so at(0) is cell (12, 0) and at(1) is cell
        // (21, 0). Tokens without a colon leave it without numbers and never call at.
        const QStringList numbers = token.section(u':', 1).split(u',');
        auto at = [&](int i) { return Cell(numbers.value(2 * i).toInt(), numbers.value(2 * i + 1).toInt()); };
        if (token.startsWith(u'\'')) {
            // Sends the character as text with its case kept, so 'a and 'A reach the editor as
            // different input.
            QTest::keyClick(edit_, token.at(1).toLatin1());
        } else if (token.startsWith(u"click:")) {
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at(0));
        } else if (token.startsWith(u"S-click:")) {
            QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at(0));
        } else if (token.startsWith(u"drag:")) {
            // Press, move and release are sent separately so that the editor sees the pointer move
            // between the two button events. The release is at the end cell, not the start.
            QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(0));
            QTest::mouseMove(view, at(1));
            QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(1));
        } else if (token == u"copy") {
            // The edit commands are called directly, without a key event. The shortcut for the
            // same action is a separate token, such as C-C, and has rows of its own.
            edit_->OnEditCopy();
        } else if (token == u"cut") {
            edit_->OnEditCut();
        } else if (token == u"paste") {
            edit_->OnEditPaste();
        } else if (token == u"clear") {
            edit_->OnEditClear();
        } else if (token == u"selall") {
            edit_->OnEditSelectAll();
        } else {
            // Whatever is not recognised above is taken for a key name, so a mistyped command ends
            // in the unknown-key failure of Key.
            Key(token);
        }
    }
}

// A fixed format without alpha lets the painting tests compare pixels with plain colours whatever
// format the platform's pixmaps use.
QImage HexEditTest::Grab() { return edit_->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// ---- keys and characters --------------------------------------------------------

void HexEditTest::keys_data() {
    // content and expected are written in the notation of Bytes.
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");  // the content afterwards; empty: unchanged
    // The index of the byte the caret is on; mode then says which part of it, a nibble or the
    // ASCII character.
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("mode");
    // Both bounds are -1 without a selection. Otherwise the end is one past the last selected
    // byte: 0 and 2 stand for bytes 0 and 1.
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");

    const int hi = CHexEdit::kHighNibble, lo = CHexEdit::kLowNibble, ascii = CHexEdit::kAsciiColumn;
    QTest::newRow("loaded: first byte, high nibble") << "11 22"
                                                     << ""
                                                     << "" << 0 << hi << -1 << -1;
    // A digit replaces one nibble and keeps the other, and the caret moves to the low nibble of
    // the same byte.
    QTest::newRow("a sets the high nibble") << "00 00"
                                            << "'a"
                                            << "a0 00" << 0 << lo << -1 << -1;
    // Hex digits are accepted in lower case only, so neither the byte nor the caret changes.
    QTest::newRow("upper-case A is no digit") << "00 00"
                                              << "'A"
                                              << "" << 0 << hi << -1 << -1;
    // The byte goes 00, 40, 4f, and after its low nibble the caret moves on to the next byte.
    QTest::newRow("two digits make a byte") << "00 00"
                                            << "'4 'f"
                                            << "4f 00" << 1 << hi << -1 << -1;
    // Right moves by one nibble in the hex column, so the 9 replaces the 2 of 12.
    QTest::newRow("digit on the low nibble") << "12 34"
                                             << "Right '9"
                                             << "19 34" << 1 << hi << -1 << -1;
    // The byte goes 00, 10, 12, 32: after the low nibble of the last byte the caret returns to its
    // high nibble, where the 3 lands.
    QTest::newRow("typing past the end stays on the last byte") << "00"
                                                                << "'1 '2 '3"
                                                                << "32" << 0 << lo << -1 << -1;
    QTest::newRow("right on the last low nibble: back to its high nibble") << "00 00 00"
                                                                           << "End Right Right"
                                                                           << "" << 2 << hi << -1 << -1;
    // With no byte before it, Left from the high nibble turns to the low nibble of the same byte,
    // the mirror image of Right at the end.
    QTest::newRow("left on byte 0: its low nibble") << "00 00"
                                                    << "Left"
                                                    << "" << 0 << lo << -1 << -1;
    QTest::newRow("ascii: right on the last byte stays") << "00 00 00"
                                                         << "Tab End Right"
                                                         << "" << 2 << ascii << -1 << -1;
    // In the ASCII column one key fills a whole byte: H is 48 and i is 69 in hex.
    QTest::newRow("ascii: characters overwrite and advance") << "00 00 00"
                                                             << "Tab 'H 'i"
                                                             << "48 69 00" << 2 << ascii << -1 << -1;
    QTest::newRow("ascii: Enter stores 0x0D") << "00 00"
                                              << "Tab Enter"
                                              << "0d 00" << 1 << ascii << -1 << -1;
    QTest::newRow("tab twice: back in the hex column") << "00"
                                                       << "Tab Tab"
                                                       << "" << 0 << hi << -1 << -1;
    // Three steps right lead to the low nibble of byte 1. Up then goes to byte 0 instead of
    // staying put, and the nibble is kept.
    QTest::newRow("up in the first row: byte 0") << "seq:20"
                                                 << "Right Right Right Up"
                                                 << "" << 0 << lo << -1 << -1;
    QTest::newRow("down: one row on") << "seq:40"
                                      << "Down"
                                      << "" << 16 << hi << -1 << -1;
    // The first Down goes from byte 1 to 17. The second would need byte 33 of a 20-byte content,
    // so the caret stays.
    QTest::newRow("down in the last row stays") << "seq:20"
                                                << "Right Right Down Down"
                                                << "" << 17 << hi << -1 << -1;
    QTest::newRow("end of a row") << "seq:40"
                                  << "Down End"
                                  << "" << 31 << hi << -1 << -1;
    QTest::newRow("home of a row") << "seq:40"
                                   << "Down End Home"
                                   << "" << 16 << hi << -1 << -1;
    // The second row would run to byte 31 but the content ends at 19, so End stops there.
    QTest::newRow("end of the short last row") << "seq:20"
                                               << "Down Home End"
                                               << "" << 19 << hi << -1 << -1;
    QTest::newRow("ctrl+end: the last byte") << "seq:40"
                                             << "C-End"
                                             << "" << 39 << hi << -1 << -1;
    QTest::newRow("ctrl+home from the end") << "seq:40"
                                            << "C-End C-Home"
                                            << "" << 0 << hi << -1 << -1;
    QTest::newRow("backspace on byte 0 does nothing") << "11 22"
                                                      << "Bksp"
                                                      << "" << 0 << hi << -1 << -1;
    // Two steps right put the caret on byte 1. Byte 0 is removed and the caret moves back with the
    // byte it was on.
    QTest::newRow("backspace deletes the byte before") << "11 22 33"
                                                       << "Right Right Bksp"
                                                       << "22 33" << 0 << hi << -1 << -1;
    QTest::newRow("insert without a selection: one zero byte") << "11 22"
                                                               << "Right Right Ins"
                                                               << "11 00 22" << 1 << hi << -1 << -1;
    // Two bytes are selected, so two zeros go in. They go in at the caret, byte 1, not at the
    // selection's start, and the selected bytes are kept.
    QTest::newRow("insert with a selection: as many zeros, selection gone") << "11 22"
                                                                            << "S-Right S-Right Ins"
                                                                            << "11 00 00 22" << 1 << hi << -1 << -1;
    QTest::newRow("delete the byte under the caret") << "11 22 33"
                                                     << "Right Right Del"
                                                     << "11 33" << 1 << hi << -1 << -1;
    // No key may add or remove a byte here. The caret still ends on the low nibble of position 0
    // although there is no byte under it.
    QTest::newRow("delete on an empty content does nothing") << ""
                                                             << "Del Bksp 'a"
                                                             << "" << 0 << lo << -1 << -1;
    // The caret moves only from the high to the low nibble of byte 0, yet the byte counts as
    // selected in full.
    QTest::newRow("shift+right in hex: ends after the byte") << "00 11 22"
                                                             << "S-Right"
                                                             << "" << 0 << lo << 0 << 1;
    QTest::newRow("shift+right twice: two bytes") << "00 11 22"
                                                  << "S-Right S-Right"
                                                  << "" << 1 << hi << 0 << 2;
    // In hex the byte under the caret belongs to the selection, so moving from 0 to 16 selects 17
    // bytes.
    QTest::newRow("shift+down selects a row") << "seq:40"
                                              << "S-Down"
                                              << "" << 16 << hi << 0 << 17;
    // In the ASCII column the selection stops before the caret's byte: the caret is on 15 and
    // bytes 0 to 14 are selected.
    QTest::newRow("shift+end in ascii") << "seq:40"
                                        << "Tab S-End"
                                        << "" << 15 << ascii << 0 << 15;
    // Right starts from where the selection left the caret, byte 16, and not from the selection's
    // start.
    QTest::newRow("arrow without shift clears the selection") << "seq:40"
                                                              << "S-Down Right"
                                                              << "" << 16 << lo << -1 << -1;
    // The selection starts on byte 1 and the second step reaches byte 2, so 11 and 22 go and the
    // caret returns to byte 1.
    QTest::newRow("forward selection deleted") << "00 11 22 33 44"
                                               << "Right Right S-Right S-Right Del"
                                               << "00 33 44" << 1 << hi << -1 << -1;
    // Six steps right reach the high nibble of byte 3, and three back reach the low nibble of byte
    // 1. Byte 3, where the selection began, is left out, so 11 and 22 go as in the forward case.
    QTest::newRow("reversed selection (shift+left) deleted alike")
        << "00 11 22 33 44"
        << "Right Right Right Right Right Right S-Left S-Left S-Left Del"
        << "00 33 44" << 1 << lo << -1 << -1;
    QTest::newRow("clear command: caret to the selection's start") << "00 11 22 33"
                                                                   << "Right Right S-Right S-Right clear"
                                                                   << "00 33" << 1 << hi << -1 << -1;
    // The caret stays on byte 0 while the selection runs to the content's length.
    QTest::newRow("select all") << "seq:20"
                                << "selall"
                                << "" << 0 << hi << 0 << 20;
    // The caret is on the high nibble of byte 1, so 11 becomes f1. Byte 0 was selected too but
    // keeps its value.
    QTest::newRow("a character replaces the selection's highlight, not its bytes") << "00 11"
                                                                                   << "S-Right S-Right 'f"
                                                                                   << "00 f1" << 1 << lo << -1 << -1;
    QTest::newRow("ctrl+z and Esc in hex change nothing") << "00 11"
                                                          << "C-Z Esc"
                                                          << "" << 0 << hi << -1 << -1;
}

void HexEditTest::keys() {
    QFETCH(QString, content);
    QFETCH(QString, script);
    QFETCH(QString, expected);
    Load(Bytes(content));
    Run(script);
    // Comparing spaced hex text instead of raw arrays makes a failure show the bytes in the
    // notation of the table.
    QCOMPARE(edit_->Bytes().toHex(' '), Bytes(expected.isEmpty() ? content : expected).toHex(' '));
    // QTEST compares with the column of that name in the current row, so the strings here must
    // match the names given to addColumn.
    QTEST(edit_->Current(), "current");
    QTEST(edit_->CaretMode(), "mode");
    QTEST(edit_->SelectionStart(), "selStart");
    QTEST(edit_->SelectionEnd(), "selEnd");
}

// ---- mouse ----------------------------------------------------------------------

void HexEditTest::mouse_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<int>("caretColumn");  // caret x in characters; -1: not checked

    const int hi = CHexEdit::kHighNibble, lo = CHexEdit::kLowNibble, ascii = CHexEdit::kAsciiColumn;
    const int address = CHexEdit::kAddressColumn;
    // Byte 2 has its digits at columns 9 + 3*2 = 15 and 16.
    QTest::newRow("high digit of byte 2") << "seq:64"
                                          << "click:15,0" << 2 << hi << -1 << -1 << 15;
    QTest::newRow("low digit of byte 2") << "seq:64"
                                         << "click:16,0" << 2 << lo << -1 << -1 << 16;
    // The space counts as the start of the next cell, so the caret is drawn at column 18, not at
    // the clicked 17.
    QTest::newRow("space after byte 2: byte 3's high nibble") << "seq:64"
                                                              << "click:17,0" << 3 << hi << -1 << -1 << 18;
    // Column 55 is 10 + 3*15, the low digit of byte 15 in its row, and row 1 starts at byte 16: 16
    // + 15 = 31.
    QTest::newRow("last byte's low digit of row 1") << "seq:64"
                                                    << "click:55,1" << 31 << lo << -1 << -1 << 55;
    // A click on an address goes to the first byte of that row, with the caret at the left edge.
    QTest::newRow("address column") << "seq:64"
                                    << "click:3,1" << 16 << address << -1 << -1 << 0;
    // Column 62 is character 62 - 57 = 5 of row 1, hence byte 16 + 5 = 21.
    QTest::newRow("ascii: the character under the pointer") << "seq:64"
                                                            << "click:62,1" << 21 << ascii << -1 << -1 << 62;
    QTest::newRow("ascii: the row's last character") << "seq:64"
                                                     << "click:72,0" << 15 << ascii << -1 << -1 << 72;
    // A miss leaves the caret where loading put it, byte 0 on the high nibble.
    QTest::newRow("right of the ascii column: miss") << "seq:64"
                                                     << "click:76,0" << 0 << hi << -1 << -1 << -1;
    // Column 39 belongs to byte 10 of the row, which would be byte 26 of a 20-byte content.
    QTest::newRow("past the data of the last row: miss") << "seq:20"
                                                         << "click:39,1" << 0 << hi << -1 << -1 << -1;
    QTest::newRow("below the last row: miss") << "seq:20"
                                              << "click:15,3" << 0 << hi << -1 << -1 << -1;
    // The plain click sets the start at byte 2. Column 24 is byte 5, which is included, so the end
    // is 6.
    QTest::newRow("shift+click extends from the caret") << "seq:64"
                                                        << "click:15,0 S-click:24,0" << 5 << hi << 2 << 6 << 24;
    QTest::newRow("drag selects up to the byte under the pointer") << "seq:64"
                                                                   << "drag:12,0,21,0" << 4 << hi << 1 << 5 << -1;
    // Row 2 starts at byte 32, and reaching its low digit takes in the whole byte, so the end is
    // 33.
    QTest::newRow("drag across rows") << "seq:64"
                                      << "drag:9,0,10,2" << 32 << lo << 0 << 33 << -1;
    QTest::newRow("a click clears the selection") << "seq:64"
                                                  << "selall click:12,1" << 17 << hi << -1 << -1 << 12;
    // The address column is not editable. The digit is dropped, and the content check in mouse()
    // would catch it being stored.
    QTest::newRow("a click in the address column, then a digit: nothing")
        << "seq:4"
        << "click:2,0 '7" << 0 << address << -1 << -1 << 0;
}

void HexEditTest::mouse() {
    QFETCH(QString, content);
    QFETCH(QString, script);
    QFETCH(int, caretColumn);
    Load(Bytes(content));
    Run(script);
    // No mouse script may change the content, so this is checked for all rows without a column of
    // its own.
    QCOMPARE(edit_->Bytes(), Bytes(content));
    QTEST(edit_->Current(), "current");
    QTEST(edit_->CaretMode(), "mode");
    QTEST(edit_->SelectionStart(), "selStart");
    QTEST(edit_->SelectionEnd(), "selEnd");
    // Column and mode can be right while the caret is drawn elsewhere, so its x position is
    // checked as well, in pixels.
    if (caretColumn >= 0) QCOMPARE(edit_->CaretPos().x(), caretColumn * edit_->CharWidth());
}

// ---- clipboard ------------------------------------------------------------------

void HexEditTest::copy_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("binary");
    QTest::addColumn<QString>("after");  // the content afterwards; empty: unchanged

    // Every cell is copied with its trailing space, so the text ends in one. The raw bytes go to
    // the clipboard beside it.
    QTest::newRow("hex column: cells as text") << "41 00"
                                               << "selall copy"
                                               << "41 00 "
                                               << "41 00"
                                               << "";
    // The column holding the caret decides the text form. 41 is the letter A, and 00 has no
    // printable character and becomes a dot.
    QTest::newRow("ascii column: characters, dots for the rest") << "41 00"
                                                                 << "Tab selall copy"
                                                                 << "A."
                                                                 << "41 00"
                                                                 << "";
    QTest::newRow("reversed selection copies the same range")
        << "00 11 22 33"
        << "Right Right Right Right Right Right S-Left S-Left S-Left copy"
        << "11 22 "
        << "11 22"
        << "";
    // These bytes are on either side of the printable limit: 7e is the tilde and 7f already
    // becomes a dot.
    QTest::newRow("ctrl+c copies") << "7e 7f"
                                   << "Tab selall C-C"
                                   << "~."
                                   << "7e 7f"
                                   << "";
    QTest::newRow("cut removes the range") << "00 11 22 33"
                                           << "Right Right S-Right S-Right cut"
                                           << "11 22 "
                                           << "11 22"
                                           << "00 33";
    // The content is empty afterwards. It is written "zeros:0" because an empty string in this
    // column means "unchanged".
    QTest::newRow("ctrl+x cuts") << "00 11 22"
                                 << "selall C-X"
                                 << "00 11 22 "
                                 << "00 11 22"
                                 << "zeros:0";
    // The marker text that copy() puts on the clipboard must survive all three attempts.
    QTest::newRow("without a selection nothing is copied") << "41 42"
                                                           << "copy C-C C-X"
                                                           << "untouched"
                                                           << ""
                                                           << "";
}

void HexEditTest::copy() {
    QFETCH(QString, content);
    QFETCH(QString, script);
    QFETCH(QString, text);
    QFETCH(QString, binary);
    QFETCH(QString, after);
    // Put there before the script runs, so that a copy which does nothing can be told from one
    // that stores an empty text.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    Load(Bytes(content));
    Run(script);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data != nullptr);
    QCOMPARE(data->text(), text);
    // data() returns an empty array for a format that is not offered, so an empty column also
    // covers the rows where nothing was copied.
    QCOMPARE(data->data(kBinary).toHex(' '), Bytes(binary).toHex(' '));
    QCOMPARE(edit_->Bytes().toHex(' '), Bytes(after.isEmpty() ? content : after).toHex(' '));
}

void HexEditTest::paste_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("clipText");    // empty: none offered
    QTest::addColumn<QString>("clipBinary");  // empty: none offered
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("current");

    // The text "41" becomes the two character codes 34 and 31, not the byte 41. The caret stays at
    // the start of the inserted bytes.
    QTest::newRow("text goes in as its characters, not as hex") << "aa bb"
                                                                << "paste"
                                                                << "41"
                                                                << ""
                                                                << "34 31 aa bb" << 0;
    QTest::newRow("raw bytes are preferred to text") << "aa bb"
                                                     << "paste"
                                                     << "zz"
                                                     << "01 02"
                                                     << "01 02 aa bb" << 0;
    // The caret is in the middle of byte 0, so the data goes in at index 1 and the caret keeps its
    // byte.
    QTest::newRow("on a low nibble: after the byte") << "aa bb"
                                                     << "Right paste"
                                                     << ""
                                                     << "01"
                                                     << "aa 01 bb" << 0;
    // The ASCII column has no half bytes, so the data goes in before the caret's byte and pushes
    // it back.
    QTest::newRow("in the ascii column: at the caret") << "aa bb"
                                                       << "Tab Right paste"
                                                       << ""
                                                       << "01"
                                                       << "aa 01 bb" << 1;
    // The bytes bb and cc are removed and the three new ones start at index 1. The caret was on
    // byte 2 and keeps that index.
    QTest::newRow("a selection is replaced") << "aa bb cc"
                                             << "Right Right S-Right S-Right paste"
                                             << ""
                                             << "01 02 03"
                                             << "aa 01 02 03" << 2;
    // As in the reversed delete, bytes 1 and 2 are selected. The caret is already on byte 1, the
    // selection's lower end, and stays there.
    QTest::newRow("a reversed selection is replaced alike")
        << "aa bb cc dd"
        << "Right Right Right Right Right Right S-Left S-Left S-Left paste"
        << ""
        << "01"
        << "aa 01 dd" << 1;
    QTest::newRow("ctrl+v pastes") << "aa"
                                   << "C-V"
                                   << ""
                                   << "ff"
                                   << "ff aa" << 0;
    QTest::newRow("no usable format: nothing") << "aa"
                                               << "paste"
                                               << ""
                                               << ""
                                               << "aa" << 0;
}

void HexEditTest::paste() {
    QFETCH(QString, content);
    QFETCH(QString, script);
    QFETCH(QString, clipText);
    QFETCH(QString, clipBinary);
    QFETCH(QString, after);
    auto* offer = new QMimeData;
    if (!clipText.isEmpty()) offer->setText(clipText);
    if (!clipBinary.isEmpty()) offer->setData(kBinary, Bytes(clipBinary));
    // An unrelated format keeps the clipboard from being empty, so the row tests the choice of
    // format. The payload need not be a real image.
    if (clipText.isEmpty() && clipBinary.isEmpty()) offer->setData(QStringLiteral("image/png"), QByteArray("png"));
    // The clipboard takes ownership of the object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(offer);
    Load(Bytes(content));
    Run(script);
    QCOMPARE(edit_->Bytes().toHex(' '), Bytes(after).toHex(' '));
    QTEST(edit_->Current(), "current");
    // Holds for every row: whether it was replaced or never existed, no selection may be left
    // after a paste.
    QCOMPARE(edit_->SelectionStart(), -1);
}

// ---- scrolling and layout -------------------------------------------------------

void HexEditTest::scroll_bar_data() {
    // All rows run on 512 bytes in 8 visible lines. That makes 32 rows of 16 bytes, so the bar
    // ends at row 24, which starts at byte 384.
    QTest::addColumn<QString>("script");  // keys first
    QTest::addColumn<int>("thumb");       // then the thumb dragged to this row (-1: not)
    QTest::addColumn<int>("action");      // then this bar action (-1: none) ...
    QTest::addColumn<int>("repeat");      // ... this many times
    // The index of the first byte shown, not a row number.
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("current");

    const int line_down = QAbstractSlider::SliderSingleStepAdd, line_up = QAbstractSlider::SliderSingleStepSub;
    const int page_down = QAbstractSlider::SliderPageStepAdd;
    QTest::newRow("line down moves the caret along") << "" << -1 << line_down << 1 << 16 << 16;
    QTest::newRow("line up at the top does nothing") << "" << -1 << line_up << 1 << 0 << 0;
    // A page is 8 rows of 16 bytes, so both the view and the caret move by 128, and the caret
    // keeps its place in the row: 1 becomes 129.
    QTest::newRow("page down") << "Right Right" << -1 << page_down << 1 << 128 << 129;
    QTest::newRow("thumb to row 10") << "" << 10 << -1 << 0 << 160 << 160;
    // Row 20 starts at byte 320. One page more would be 448, beyond the last top of 384, so the
    // view stops there and the second page down adds nothing.
    QTest::newRow("page down stops at the last page") << "" << 20 << page_down << 2 << 384 << 384;
    // Eight rows down the caret is on row 8, the first one below the view, so the view scrolls by
    // one row.
    QTest::newRow("keys scroll the view with the caret")
        << "Down Down Down Down Down Down Down Down" << -1 << -1 << 0 << 16 << 128;
    QTest::newRow("ctrl+end shows the last page") << "C-End" << -1 << -1 << 0 << 384 << 511;
}

void HexEditTest::scroll_bar() {
    QFETCH(QString, script);
    QFETCH(int, thumb);
    QFETCH(int, action);
    QFETCH(int, repeat);
    Load(Bytes(QStringLiteral("seq:512")), 8);
    Run(script);
    QScrollBar* bar = edit_->verticalScrollBar();
    if (thumb >= 0) bar->setSliderPosition(thumb);
    // Rows without an action have a repeat count of 0, so the placeholder -1 never reaches the
    // bar.
    for (int i = 0; i < repeat; ++i) bar->triggerAction(static_cast<QAbstractSlider::SliderAction>(action));
    QTEST(edit_->Top(), "top");
    QTEST(edit_->Current(), "current");
    // The bar counts rows and Top counts bytes. The two must agree whichever of them started the
    // scrolling.
    QCOMPARE(bar->value(), edit_->Top() / 16);
}

void HexEditTest::layout_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("address");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<int>("hexColumn");
    QTest::addColumn<int>("asciiColumn");
    QTest::addColumn<int>("barMaximum");

    // The content sets the line count when the window has room to spare, and a bar maximum of 0
    // means there is nothing to scroll.
    QTest::newRow("512 bytes in a taller window: 32 rows") << 512 << 40 << true << true << 32 << false << 9 << 57 << 0;
    // 516 is 32 * 16 + 4, so the last row holds 4 bytes and still counts as a line.
    QTest::newRow("516 bytes: a partial 33rd row") << 516 << 40 << true << true << 33 << true << 9 << 57 << 0;
    QTest::newRow("512 bytes in 8 rows") << 512 << 8 << true << true << 8 << false << 9 << 57 << 24;
    // Four digits and a space put the hex column at 5. Its 16 cells of 3 characters put the ASCII
    // column at 5 + 48 = 53.
    QTest::newRow("4-digit addresses") << 512 << 8 << true << false << 8 << false << 5 << 53 << 24;
    QTest::newRow("no address column") << 512 << 8 << false << true << 8 << false << 0 << 48 << 24;
}

void HexEditTest::layout() {
    QFETCH(int, length);
    QFETCH(int, rows);
    QFETCH(bool, address);
    QFETCH(bool, wide);
    Load(QByteArray(length, '\0'), rows);
    // Load has already laid the view out with all columns, so the row's own choice needs a second
    // repaint to take effect.
    edit_->ShowColumns(address, true, true, wide);
    edit_->Repaint();
    QTEST(edit_->LinesPerPage(), "lines");
    QTEST(edit_->PartialPage(), "partial");
    // Dividing by the character width turns pixels into columns, so the table does not depend on
    // the font.
    QTEST(edit_->HexX() / edit_->CharWidth(), "hexColumn");
    QTEST(edit_->AsciiX() / edit_->CharWidth(), "asciiColumn");
    QTEST(edit_->verticalScrollBar()->maximum(), "barMaximum");
    QCOMPARE(edit_->verticalScrollBar()->isEnabled(), edit_->verticalScrollBar()->maximum() > 0);
}

// ---- single cases ---------------------------------------------------------------

void HexEditTest::tab_keeps_the_focus() {
    Load(Bytes(QStringLiteral("00 11")));
    // Activation by the window system can lag behind Load. Without the wait, the check after the
    // keys could fail for that reason alone.
    QTRY_VERIFY(edit_->hasFocus());
    // Shift+Tab switches the column just as Tab does, so three switches from the hex column end in
    // the ASCII column.
    Run(QStringLiteral("Tab S-Tab Tab"));
    QVERIFY(edit_->hasFocus());
    QCOMPARE(edit_->CaretMode(), int(CHexEdit::kAsciiColumn));
}

// Rows with ink in the address column, counted from the image of the view.
static int InkedRows(const QImage& image, int line_height, int char_width) {
    int rows = 0;
    for (int row = 0; row * line_height < image.height(); ++row) {
        bool ink = false;
        // Ink is a pixel darker than mid-grey, which presumes dark text on a light background. The
        // height check lets a row cut off by the view's edge be examined too.
        for (int y = row * line_height; y < (row + 1) * line_height && y < image.height() && !ink; ++y)
            for (int x = 0; x < 8 * char_width && !ink; ++x) ink = qGray(image.pixel(x, y)) < 128;
        // Keeps the position of the lowest row with ink, so blank rows above it are counted as
        // well.
        if (ink) rows = row + 1;
    }
    return rows;
}

void HexEditTest::painting_shows_whole_rows_only() {
    Load(QByteArray(512, '\0'), 40);
    QCOMPARE(InkedRows(Grab(), edit_->LineHeight(), edit_->CharWidth()), 32);

    // Half a line more than 3 rows: the partial row is not drawn.
    const QSize frame = edit_->size() - edit_->viewport()->size();
    // If the editor drew the half row, InkedRows would find its ink in the visible part and return
    // 4.
    edit_->resize(QSize(80 * edit_->CharWidth(), 3 * edit_->LineHeight() + edit_->LineHeight() / 2) + frame);
    QTRY_COMPARE(edit_->viewport()->height(), 3 * edit_->LineHeight() + edit_->LineHeight() / 2);
    edit_->Repaint();
    QCOMPARE(InkedRows(Grab(), edit_->LineHeight(), edit_->CharWidth()), 3);
}

void HexEditTest::selection_is_painted_highlighted() {
    Load(Bytes(QStringLiteral("seq:32")));
    // Bytes 0 and 1 end up selected, with the caret on the high digit of byte 1 at column 12.
    Run(QStringLiteral("S-Right S-Right"));
    const QImage image = Grab();
    const QColor highlight = edit_->palette().color(QPalette::Highlight);
    auto highlighted = [&](int column) {
        const QPoint p = Cell(column, 0);
        // Runs down the middle of the cell and accepts a single matching pixel, because the glyph
        // may cover part of the background.
        for (int dy = -edit_->LineHeight() / 2; dy < edit_->LineHeight() / 2; ++dy)
            if (image.pixelColor(p.x(), p.y() + dy) == highlight) return true;
        return false;
    };
    QVERIFY(highlighted(11));   // the space after byte 0
    QVERIFY(highlighted(13));   // byte 1 (its high digit holds the caret)
    QVERIFY(!highlighted(15));  // byte 2
}

void HexEditTest::without_a_buffer_nothing_happens() {
    // Load is left out on purpose here, since it would give the editor a buffer, so the window is
    // shown by hand.
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    auto* offer = new QMimeData;
    // The length is passed explicitly, so the array holds exactly the two given bytes.
    offer->setData(kBinary, QByteArray("\x01\x02", 2));
    QGuiApplication::clipboard()->setMimeData(offer);
    // The clipboard holds usable data, so only the absence of a buffer can stop the two pastes.
    Run(QStringLiteral("'a Right Ins Del Bksp C-V selall paste click:12,0 drag:12,0,20,0 S-Down"));
    QVERIFY(!edit_->HasBuffer());
    QCOMPARE(edit_->Length(), 0);
    QCOMPARE(edit_->SelectionStart(), -1);
}

void HexEditTest::read_buffer_cuts_or_leaves_the_rest() {
    Load(Bytes(QStringLiteral("01 02 03")));
    // The filler value differs from all content bytes, so a byte that ReadBuffer did not write
    // stays recognisable.
    QByteArray shorter(2, '\x55');
    // The result is the length of the content, 3, and not the number of bytes copied, so a caller
    // can tell that its buffer was too short.
    QCOMPARE(edit_->ReadBuffer(shorter.data(), 2), 3);
    QCOMPARE(shorter.toHex(' '), QByteArray("01 02"));
    QByteArray longer(5, '\x55');
    QCOMPARE(edit_->ReadBuffer(longer.data(), 5), 3);
    // Bytes beyond the content keep the filler. ReadBuffer does not clear the rest of a larger
    // buffer.
    QCOMPARE(longer.toHex(' '), QByteArray("01 02 03 55 55"));
}

// Supplies a main function that creates the QApplication the widgets need. The include after it
// brings in the meta-object code, needed because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_MAIN(HexEditTest)
#include "hex_edit_test.moc"
