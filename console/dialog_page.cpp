#include "dialog_page.h"

namespace wqx::console {

DialogPage::DialogPage(int template_id, QWidget* parent) : QWidget(parent), template_id_(template_id) { hide(); }

void DialogPage::Create() {
    if (created_) return;
    created_ = true;
    controls_ = BuildDialog(*this, FindDialogTemplate(template_id_), CustomControls());
    OnInitDialog();
}

}  // namespace wqx::console
