// The Password page: log in and out of the security disk, change, clear and recall the
// password and its hint, read the serial number and switch one unit read-only.
#pragma once

#include "dialog_page.h"

namespace wqx::console {

class CPasswordPage final : public DialogPage {
    Q_OBJECT

public:
    explicit CPasswordPage(QWidget* parent);

    void OnLogin();
    void OnLogout();
    void OnChangePassword();
    void OnRecallHint();
    void OnClearPassword();
    void OnGetSerialNumber();
    void OnEnableReadOnly();
    void OnDisableReadOnly();

protected:
    bool OnInitDialog() override;
    // Enter, Esc and keypad Enter never reach the page's fields or the dialog's
    // default and cancel actions.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool NoDriveChosen();
    void NotifyShell();
    void SwitchReadOnly(bool enable);
};

}  // namespace wqx::console
