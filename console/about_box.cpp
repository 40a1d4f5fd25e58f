/*
 * Builds the About dialog from its resource template, sets the application icon and lets the OK
 * button close it as accepted.
 */
#include "about_box.h"

#include <QAbstractButton>

#include "app_icon.h"
#include "dialog_builder.h"
#include "resource.h"

namespace wqx::console {

CAboutBox::CAboutBox(QWidget* parent) : QDialog(parent) {
    const ControlMap controls = BuildDialog(*this, FindDialogTemplate(IDD_ABOUTBOX));
    setWindowIcon(AppIcon());
    connect(controls.Get<QAbstractButton>(IDOK), &QAbstractButton::clicked, this, &QDialog::accept);
}

}  // namespace wqx::console
