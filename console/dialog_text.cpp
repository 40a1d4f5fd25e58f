/*
 * Reads and writes control texts by id and gives Qt combo boxes the list behaviour the templates
 * expect. The sort order works through a property that SetSortedList leaves on the box and
 * AddString looks up at each insertion, so it must be set before the list is filled.
 */
#include "dialog_text.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <climits>

namespace wqx::console {

namespace {

constexpr char kSortedProperty[] = "wqxSortedList";

QString ControlText(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) return text->toPlainText();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    return {};
}

}  // namespace

QString GetDlgItemText(const ControlMap& controls, int id, int max_chars) {
    QWidget* widget = controls.Item(id);
    // An id without a control reads as empty text, just like a control of a kind ControlText does
    // not know.
    return widget ? ControlText(widget).left(max_chars) : QString();
}

void SetDlgItemText(const ControlMap& controls, int id, const QString& text) {
    QWidget* widget = controls.Item(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->isEditable()) {
        combo->setEditText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    }
}

int ParseDecimal(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    // The index moves past the sign whichever it is; only a minus sets the flag.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Stops long before a long long could overflow, however many digits follow. The limit is
        // one above INT_MAX so that "-2147483648" still comes out as INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

void SetSortedList(QComboBox* combo, bool sorted) { combo->setProperty(kSortedProperty, sorted); }

int AddString(QComboBox* combo, const QString& text) {
    // Noted before the insertion, because Qt selects the first entry added to an empty box.
    const int selected = combo->currentIndex();
    int at = combo->count();
    if (combo->property(kSortedProperty).toBool()) {
        // Walks past every entry that sorts before the text or equals it, so equal texts stay in
        // the order they were added.
        at = 0;
        while (at < combo->count() && QString::compare(combo->itemText(at), text, Qt::CaseInsensitive) <= 0) ++at;
    }
    combo->insertItem(at, text);
    // Adding to a list never selects an entry by itself.
    if (selected < 0) combo->setCurrentIndex(-1);
    return at;
}

void ResetContent(QComboBox* combo) {
    combo->clear();
    combo->setCurrentIndex(-1);
    // The edit field is separate from the list and would otherwise keep its text.
    if (combo->isEditable()) combo->clearEditText();
}

int GetCurSel(const QComboBox* combo) {
    if (!combo->isEditable()) return combo->currentIndex();
    // Typing does not move the current index, so the text itself is looked up, ignoring case; a
    // text that matches no entry gives -1.
    return combo->findText(combo->currentText(), Qt::MatchFixedString);
}

void SetCurSel(QComboBox* combo, int index) { combo->setCurrentIndex(index); }

}  // namespace wqx::console
