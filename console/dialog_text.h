// Reading and writing the texts of a dialog's controls the way the pages rely on:
// texts read through a fixed-size buffer, numbers read like C's atoi, and combo boxes
// with the list semantics of the dialog templates (sorted lists, no selection).
#pragma once

#include <QComboBox>
#include <QString>

#include "dialog_builder.h"

namespace wqx::console {

// The control's text cut to `max_chars` characters (the size of the buffer a handler
// reads it into, less its terminator). Edits, combo boxes, labels and buttons.
QString GetDlgItemText(const ControlMap& controls, int id, int max_chars);
void SetDlgItemText(const ControlMap& controls, int id, const QString& text);

// Leading blanks, an optional sign, then decimal digits up to the first other
// character; no digits give 0, values beyond int are clamped to its range.
int ParseDecimal(const QString& text);

// Combo boxes: a sorted list inserts in case-insensitive alphabetical order; after
// ResetContent nothing is selected; GetCurSel is -1 without a selection and, for a
// box with an edit field, unless its text is that of an entry.
void SetSortedList(QComboBox* combo, bool sorted);
int AddString(QComboBox* combo, const QString& text);
void ResetContent(QComboBox* combo);
int GetCurSel(const QComboBox* combo);
void SetCurSel(QComboBox* combo, int index);

}  // namespace wqx::console
