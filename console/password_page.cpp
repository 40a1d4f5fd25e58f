/*
 * Connects the page's buttons to the device library's login, password, hint, serial number and
 * read-only calls. A handler reads the fields it needs, calls the library and reports the result
 * in a message or a field. The password, hint and serial calls address the drive in g_cDiskLetter,
 * where 0 means none chosen; read-only switching uses the serial field that OnGetSerialNumber
 * fills. An event filter over the whole page swallows Enter and Esc.
 */
#include "password_page.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <cstring>
#include <string>

#include "dialog_text.h"
#include "disk_letter.h"
#include "prompts.h"
#include "resource.h"
#include "wqx/access.h"
#include "wqx/identity.h"
#include "wqx/security.h"

namespace wqx::console {

namespace {

// Field lengths, fixed by the buffers the handlers read into.
constexpr int kPasswordChars = 16;
constexpr int kHintChars = 15;
constexpr int kSerialChars = 31;
constexpr int kLunChars = 254;

// Longer than any password the device accepts, so it never matches: the device closes
// its security disk.
const std::string kLogoutPassword(17, '\xFF');

QString Empty() { return QString(); }

// The name the keyboard gives a key, as the key-name text of the key message.
QString KeyNameText(const QKeyEvent& e) {
    // These strings must match the ones eventFilter compares with. Keypad Enter has its own name,
    // told apart by the keypad modifier.
    switch (e.key()) {
    case Qt::Key_Return:
        return QStringLiteral("Enter");
    case Qt::Key_Enter:
        return (e.modifiers() & Qt::KeypadModifier) != 0 ? QStringLiteral("Num Enter") : QStringLiteral("Enter");
    case Qt::Key_Escape:
        return QStringLiteral("Esc");
    default:
        return QKeySequence(e.key()).toString();
    }
}

// The library takes bytes, so the text goes out as UTF-8; é becomes two bytes.
std::string Text(const QString& text) { return text.toUtf8().toStdString(); }

// Recurses through the children because an event filter sees only the objects it is installed on.
// Children added later are not covered.
void InstallFilter(QObject& object, QObject* filter) {
    object.installEventFilter(filter);
    for (QObject* child : object.children()) InstallFilter(*child, filter);
}

}  // namespace

CPasswordPage::CPasswordPage(QWidget* parent) : DialogPage(IDD_PASSWORD_PAGE, parent) {}

bool CPasswordPage::OnInitDialog() {
    OnClicked(IDC_BTN_LOGIN, &CPasswordPage::OnLogin);
    OnClicked(IDC_BTN_LOGOUT, &CPasswordPage::OnLogout);
    OnClicked(IDC_BTN_CHANGE_PASSWORD, &CPasswordPage::OnChangePassword);
    OnClicked(IDC_BTN_RECALL_HINT, &CPasswordPage::OnRecallHint);
    OnClicked(IDC_BTN_CLEAR_PASSWORD, &CPasswordPage::OnClearPassword);
    OnClicked(IDC_BTN_GET_SERIAL, &CPasswordPage::OnGetSerialNumber);
    OnClicked(IDC_BTN_ENABLE_READ_ONLY, &CPasswordPage::OnEnableReadOnly);
    OnClicked(IDC_BTN_DISABLE_READ_ONLY, &CPasswordPage::OnDisableReadOnly);
    InstallFilter(*this, this);
    return true;
}

bool CPasswordPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const QString name = KeyNameText(static_cast<const QKeyEvent&>(*event));
        // Returning true ends the event here; other keys go on to the base class.
        if (name == u"Enter" || name == u"Esc" || name == u"Num Enter") return true;
    }
    return DialogPage::eventFilter(watched, event);
}

// Returns true after telling the user, so that callers stop before reaching the library with
// letter 0.
bool CPasswordPage::NoDriveChosen() {
    if (g_cDiskLetter != 0) return false;
    ShowMessageBox(this, QStringLiteral("Please Select Disk Letter Again"));
    return true;
}

// File views of the drive show the security disk's new state.
void CPasswordPage::NotifyShell() { RefreshDriveInShell(g_cDiskLetter); }

void CPasswordPage::OnLogin() {
    if (!NoDriveChosen()) {
        const std::string password = Text(GetDlgItemText(Controls(), IDC_EDIT_OLD_PASSWORD, kPasswordChars));
        const int open = LoginSecurityDisk(password.c_str(), g_cDiskLetter);
        // Nonzero means that the security disk is open.
        ShowMessageBox(this, open != 0 ? QStringLiteral("Login Success") : QStringLiteral("Login Fail"));
    }
    // Reached after a failed login too, and when no drive was chosen.
    NotifyShell();
}

void CPasswordPage::OnLogout() {
    if (!NoDriveChosen()) {
        const int open = LoginSecurityDisk(kLogoutPassword.c_str(), g_cDiskLetter);
        // The test is the opposite of the one in OnLogin: the password cannot match, so 0 means
        // that the disk is now closed.
        ShowMessageBox(this, open == 0 ? QStringLiteral("Logout Success") : QStringLiteral("Logout Fail"));
    }
    NotifyShell();
}

void CPasswordPage::OnChangePassword() {
    if (NoDriveChosen()) return;
    const std::string old_password = Text(GetDlgItemText(Controls(), IDC_EDIT_OLD_PASSWORD, kPasswordChars));
    const std::string new_password = Text(GetDlgItemText(Controls(), IDC_EDIT_NEW_PASSWORD, kPasswordChars));
    const std::string hint = Text(GetDlgItemText(Controls(), IDC_EDIT_HINT, kHintChars));
    const int ok = ChangePassword(old_password.c_str(), new_password.c_str(), hint.c_str(), g_cDiskLetter);
    ShowMessageBox(this, ok != 0 ? QStringLiteral("Change Password Success") : QStringLiteral("Change Password Fail"),
                   Empty());
}

void CPasswordPage::OnRecallHint() {
    char hint[WQX_HINT_SIZE] = {};
    // Zero means that no hint was read; the field then keeps its text.
    if (GetPasswordHint(hint, WQX_HINT_SIZE, g_cDiskLetter) == 0) {
        ShowMessageBox(this, QStringLiteral("Its not Existed"), Empty());
        return;
    }
    // A hint that fills the buffer has no terminator.
    SetDlgItemText(Controls(), IDC_EDIT_HINT,
                   QString::fromUtf8(hint, static_cast<qsizetype>(strnlen(hint, sizeof hint))));
}

void CPasswordPage::OnClearPassword() {
    if (NoDriveChosen()) return;
    const std::string old_password = Text(GetDlgItemText(Controls(), IDC_EDIT_OLD_PASSWORD, kPasswordChars));
    const std::string hint = Text(GetDlgItemText(Controls(), IDC_EDIT_HINT, kHintChars));
    // Clearing is a change to an empty new password, so the old password is still passed, along
    // with the hint field.
    const int ok = ChangePassword(old_password.c_str(), "", hint.c_str(), g_cDiskLetter);
    ShowMessageBox(this, ok != 0 ? QStringLiteral("Clear Password Success") : QStringLiteral("Clear Password Fail"),
                   Empty());
}

void CPasswordPage::OnGetSerialNumber() {
    char serial[WQX_SERIAL_BUFFER] = {};
    // A failure gives no message and leaves the field as it was.
    if (GetSerialNumber(serial, g_cDiskLetter) == 0) return;
    // strnlen stops at the end of the buffer if no zero byte comes earlier.
    SetDlgItemText(Controls(), IDC_EDIT_SERIAL,
                   QString::fromUtf8(serial, static_cast<qsizetype>(strnlen(serial, sizeof serial))));
}

void CPasswordPage::OnEnableReadOnly() { SwitchReadOnly(true); }

void CPasswordPage::OnDisableReadOnly() { SwitchReadOnly(false); }

// The unit is found by the serial number in the field, not by the drive letter.
void CPasswordPage::SwitchReadOnly(bool enable) {
    const std::string serial = Text(GetDlgItemText(Controls(), IDC_EDIT_SERIAL, kSerialChars));
    // The unit is looked up by this text, so an empty field ends the switch before the LUN is
    // read.
    if (serial.empty()) {
        ShowMessageBox(this, QStringLiteral("Please Get SerialNumber First!"));
        return;
    }
    const int lun = ParseDecimal(GetDlgItemText(Controls(), IDC_EDIT_LUN, kLunChars));
    const int ok = enable ? EnableLunReadOnly(serial.c_str(), lun) : DisableLunReadOnly(serial.c_str(), lun);
    // Each format holds exactly one %d, filled by lun; a new text must keep to that, since the
    // format is chosen at run time and must match the single int passed to asprintf.
    const char* format = enable ? (ok != 0 ? "Enable Lun%d Read Only Success!" : "Enable Lun%d Read Only Fail!")
                                : (ok != 0 ? "Disable Lun%d Read Only Success!" : "Disable Lun%d Read Only Fail!");
    ShowMessageBox(this, QString::asprintf(format, lun));
}

}  // namespace wqx::console
