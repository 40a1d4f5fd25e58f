// Turns a dialog template into widgets: the template's font sets the dialog units,
// every control is placed at its converted rectangle and named by its control id.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "resource.h"

namespace wqx::console {

// The dialog base units of a font: a horizontal dialog unit is base_x / 4 pixels, a
// vertical one base_y / 8.
struct DialogUnits {
    int base_x = 0;
    int base_y = 0;

    QRect ToPixels(int x, int y, int cx, int cy) const;
    QSize ToPixels(int cx, int cy) const;
};

// base_x: the average width of the 52 Latin letters, rounded; base_y: the font's height.
DialogUnits MeasureDialogUnits(const QFont& font);

// The template's font (fonts.h finds substitutes for faces this desktop lacks).
QFont TemplateFont(const DialogTemplate& t);

// The controls of a built dialog by id. Labels and frames share IDC_STATIC.
class ControlMap {
public:
    void Add(int id, QWidget* widget) { items_.emplace_back(id, widget); }
    QWidget* Item(int id) const;
    template <class T>
    T* Get(int id) const {
        return qobject_cast<T*>(Item(id));
    }

private:
    std::vector<std::pair<int, QWidget*>> items_;
};

// Creates the widget for a control whose class the builder does not provide itself
// (a custom control attached in the control's place).
using ControlFactory = std::function<QWidget*(const ControlTemplate&, QWidget* parent)>;

// Builds `t` into `dialog`: font, size, caption and every control, in template order
// (which is the tab order and the stacking order). The widget of control `id` is made
// by `custom[id]` when there is one.
ControlMap BuildDialog(QWidget& dialog, const DialogTemplate& t, const std::map<int, ControlFactory>& custom = {});

}  // namespace wqx::console
