/*
 * Builds a page's controls from its template on the first Create and then lets the subclass set
 * them up in OnInitDialog.
 */
#include "dialog_page.h"

namespace wqx::console {

// Hidden explicitly, because Qt would otherwise show the page together with its parent.
DialogPage::DialogPage(int template_id, QWidget* parent) : QWidget(parent), template_id_(template_id) { hide(); }

void DialogPage::Create() {
    if (created_) return;
    created_ = true;
    // CustomControls and OnInitDialog are virtual and would not reach the subclass from the
    // constructor, hence the separate Create.
    controls_ = BuildDialog(*this, FindDialogTemplate(template_id_), CustomControls());
    OnInitDialog();
}

void DialogPage::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        e->accept();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

}  // namespace wqx::console
