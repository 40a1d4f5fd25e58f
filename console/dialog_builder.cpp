/*
 * Turns a dialog template into Qt widgets. BuildDialog sets the font first, because the dialog
 * units measured from it scale the dialog and every control. Each control then comes from a custom
 * factory or from MakeControl, gets its name, focus policy and rectangle, and is entered in the
 * ControlMap. The map holds plain pointers: the dialog owns the widgets made here as their parent,
 * so the map's entries are good only while it lives.
 */
#include "dialog_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

#include "dialog_text.h"
#include "fonts.h"
#include "group_frame.h"
#include "window_caption.h"

namespace wqx::console {

namespace {

// Multiplies in double, so the product cannot overflow an int, and rounds to the nearest whole
// number with halves away from zero: 7 * 6 / 4 is 10.5 and gives 11.
int MulDiv(int value, int numerator, int denominator) {
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

QWidget* MakeEdit(const ControlTemplate& c, QWidget* parent) {
    if ((c.style & kMultiLine) != 0) return new QPlainTextEdit(parent);
    auto* edit = new QLineEdit(parent);
    if ((c.style & kPassword) != 0) edit->setEchoMode(QLineEdit::Password);
    edit->setReadOnly((c.style & kReadOnly) != 0);
    edit->setFrame((c.style & kBorder) != 0);
    return edit;
}

QWidget* MakeCombo(const ControlTemplate& c, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    const bool editable = (c.style & kDropDown) != 0;
    combo->setEditable(editable);
    if (editable) {
        // Typed text stays what was typed: no completion, nothing added to the list.
        combo->setCompleter(nullptr);
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    // Only stores the flag on the box. AddString does the sorting, so entries inserted directly
    // through Qt would not be sorted.
    SetSortedList(combo, (c.style & kSorted) != 0);
    return combo;
}

QWidget* MakeStatic(const ControlTemplate& c, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(c.caption), parent);
    // Left to itself, QLabel guesses the format and would render a caption that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QWidget* MakeIcon(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(QPixmap(IconImage32().data()));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QWidget* MakeProgress(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    // A starting range; a page may set its own afterwards, as CFormatPage does with 0 to 10.
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

QWidget* MakeControl(const ControlTemplate& c, QWidget* parent) {
    const QString caption = QString::fromUtf8(c.caption);
    switch (c.kind) {
    case ControlClass::PushButton:
    case ControlClass::DefPushButton: {
        // Only a default push button of the template takes Enter: no button becomes
        // the default by having had the focus.
        auto* button = new QPushButton(caption, parent);
        button->setAutoDefault(false);
        button->setDefault(c.kind == ControlClass::DefPushButton);
        return button;
    }
    case ControlClass::Edit:
        return MakeEdit(c, parent);
    case ControlClass::GroupBox:
        return new GroupFrame(caption, parent);
    case ControlClass::Static:
        return MakeStatic(c, parent);
    case ControlClass::StaticIcon:
        return MakeIcon(parent);
    case ControlClass::ComboBox:
        return MakeCombo(c, parent);
    case ControlClass::CheckBox:
        return new QCheckBox(caption, parent);
    case ControlClass::ProgressBar:
        return MakeProgress(parent);
    case ControlClass::TabControl:
        // The builder has no tab control of its own: without a custom factory the control becomes
        // the plain widget below, which only holds its place.
        break;
    }
    return new QWidget(parent);
}

// A combo box's template height is that of its dropped list; the closed box is as high
// as its font needs.
QRect ControlRect(const ControlTemplate& c, const DialogUnits& units, const QWidget& widget) {
    QRect r = units.ToPixels(c.x, c.y, c.cx, c.cy);
    // A template height of 100 pixels with a size hint of 24 gives 24; a template height below the
    // hint is kept.
    if (c.kind == ControlClass::ComboBox) r.setHeight(std::min(r.height(), widget.sizeHint().height()));
    // The icon is a fixed 32 by 32 pixel image, so its size does not follow the font as the other
    // controls do.
    if (c.kind == ControlClass::StaticIcon) r.setSize(QSize(32, 32));
    return r;
}

void SetFocusPolicy(const ControlTemplate& c, QWidget& widget) {
    if ((c.style & kTabStop) != 0) return;
    // Takes the control out of the tab order but leaves it clickable. Widgets that never took Tab,
    // such as labels, keep their policy and do not start to take focus on a click.
    if ((widget.focusPolicy() & Qt::TabFocus) != 0) widget.setFocusPolicy(Qt::ClickFocus);
}

}  // namespace

QRect DialogUnits::ToPixels(int x, int y, int cx, int cy) const {
    // With base_x 6 and base_y 13, a width of 50 units is 50 * 6 / 4 = 75 pixels and a height of
    // 14 is 14 * 13 / 8 = 22.75, so 23.
    return {MulDiv(x, base_x, 4), MulDiv(y, base_y, 8), MulDiv(cx, base_x, 4), MulDiv(cy, base_y, 8)};
}

QSize DialogUnits::ToPixels(int cx, int cy) const { return {MulDiv(cx, base_x, 4), MulDiv(cy, base_y, 8)}; }

DialogUnits MeasureDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Halving the width per 26 letters after adding 1 rounds the average over 52: 312 pixels give
    // (12 + 1) / 2 = 6, and 338, an average of 6.5, give (13 + 1) / 2 = 7.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QFont TemplateFont(const DialogTemplate& t) {
    QFont font = FaceFont(t.font_face);
    font.setPointSize(t.font_points);
    return font;
}

QWidget* ControlMap::Item(int id) const {
    // The first match in template order wins, so a shared id such as IDC_STATIC finds only the
    // first of its controls. An unknown id gives null, which Get passes on.
    for (const auto& [item_id, widget] : items_)
        if (item_id == id) return widget;
    return nullptr;
}

ControlMap BuildDialog(QWidget& dialog, const DialogTemplate& t, const std::map<int, ControlFactory>& custom) {
    const QFont font = TemplateFont(t);
    // Set before the controls exist: they inherit the font, and the size hint that ControlRect
    // asks a combo box for depends on it.
    dialog.setFont(font);
    const DialogUnits units = MeasureDialogUnits(font);
    const QSize size = units.ToPixels(t.cx, t.cy);
    // Only a popup has a frame of its own to title and to fix in size; another kind just takes the
    // template's size as its start.
    if (t.kind == DialogKind::Popup) {
        dialog.setFixedSize(size);
        dialog.setWindowTitle(WindowTitle(QString::fromUtf8(t.caption)));
    } else {
        dialog.resize(size);
    }

    ControlMap map;
    for (const ControlTemplate& c : t.controls) {
        const auto factory = custom.find(c.id);
        QWidget* widget = factory != custom.end() ? factory->second(c, &dialog) : MakeControl(c, &dialog);
        widget->setObjectName(QString::number(c.id));
        SetFocusPolicy(c, *widget);
        widget->setGeometry(ControlRect(c, units, *widget));
        map.Add(c.id, widget);
    }
    return map;
}

}  // namespace wqx::console
