// The Password page on a bench: each button's library call, its message and what the
// device holds afterwards; the page's key filter.
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "console_bench.h"
#include "disk_letter.h"
#include "page_tab_ctrl.h"
#include "resource.h"
#include "wqx/security.h"

using namespace wqx::console;
using namespace wqx::console::test;

namespace {

// What the device holds afterwards.
enum class Check {
    // Only the message and its caption are checked.
    Nothing,
    SecurityOpen,
    SecurityClosed,
    PasswordWithHint,  // a password is set; its hint is `value`
    FieldEquals,       // control `field` shows `value`
    SerialInField,     // 1037 shows the device's serial number
    UnitReadOnly,      // unit 0 is read-only
    UnitWritable,
    NoCommandSent,  // the device received nothing after the setup
};

// A marker for the caption column, not a text on screen: buttons() replaces it with the
// application's name when it compares.
const QString kAppCaption = QStringLiteral("<app>");

}  // namespace

// Lets QVariant carry the enum, which addColumn and QFETCH need. The macro has to stand at global
// scope, after the enum is complete.
Q_DECLARE_METATYPE(Check)

class PasswordPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buttons_data();
    void buttons();
    void shell_is_told_after_the_message_data();
    void shell_is_told_after_the_message();
    void key_filter_data();
    void key_filter();

private:
    QWidget& page() { return window_->page(0); }

    // The window is declared last and so destroyed first, the order cleanup() also uses.
    std::unique_ptr<ConsoleBench> bench_;
    std::unique_ptr<ConsoleWindow> window_;
};

// Only the bench is made here. Each test adds its own device and then opens the window, since the
// stored password differs from row to row.
void PasswordPageTest::init() { bench_ = std::make_unique<ConsoleBench>(); }

void PasswordPageTest::cleanup() {
    window_.reset();
    bench_.reset();
}

// Each row names a start state, setup steps, counted steps and the expected outcome. In the steps,
// a number with = puts text into that control and a bare number clicks a button: "1005=secret
// 1006" fills the password field and logs in.
void PasswordPageTest::buttons_data() {
    QTest::addColumn<QString>("stored");  // the device's password; empty: none
    QTest::addColumn<bool>("drive");      // a drive is chosen
    QTest::addColumn<QString>("setup");   // steps whose messages do not count
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("message");  // empty: no message box
    QTest::addColumn<QString>("caption");  // "<app>": the application's name
    QTest::addColumn<Check>("check");
    QTest::addColumn<QString>("value");

    const QString app = kAppCaption;
    const QString none;
    QTest::newRow("log in with the password") << "secret" << true << ""
                                              << "1005=secret 1006"
                                              << "Login Success" << app << Check::SecurityOpen << "";
    QTest::newRow("log in with a wrong password") << "secret" << true << ""
                                                  << "1005=wrong 1006"
                                                  << "Login Fail" << app << Check::SecurityClosed << "";
    // Without a password, logging in succeeds but logging out fails, as a later row shows.
    QTest::newRow("log in without a password set") << "" << true << ""
                                                   << "1006"
                                                   << "Login Success" << app << Check::Nothing << "";
    // The login runs as setup, so its message is dropped and the security state has to go from
    // open back to closed.
    QTest::newRow("log out after logging in") << "secret" << true << "1005=secret 1006"
                                              << "1007"
                                              << "Logout Success" << app << Check::SecurityClosed << "";
    QTest::newRow("log out without a password: fail") << "" << true << ""
                                                      << "1007"
                                                      << "Logout Fail" << app << Check::Nothing << "";
    QTest::newRow("set a first password and hint") << "" << true << ""
                                                   << "1008=newpass 1009=myhint 1010"
                                                   << "Change Password Success"
                                                   << "" << Check::PasswordWithHint << "myhint";
    QTest::newRow("change with a wrong old password") << "secret" << true << ""
                                                      << "1005=nope 1008=other 1010"
                                                      << "Change Password Fail"
                                                      << "" << Check::SecurityClosed << "";
    // The new password has 15 characters, and the change has to fail.
    QTest::newRow("a password longer than the device takes") << "" << true << ""
                                                             << "1008=fifteen-chars-x 1010"
                                                             << "Change Password Fail"
                                                             << "" << Check::Nothing << "";
    // The check wants IsPasswordSet to be nonzero even after the clear, with the hint changed from
    // "old" to "kept".
    QTest::newRow("clear keeps the hint field's text as the hint") << "" << true << "1008=pw 1009=old 1010"
                                                                   << "1005=pw 1009=kept 1012"
                                                                   << "Clear Password Success"
                                                                   << "" << Check::PasswordWithHint << "kept";
    QTest::newRow("clear with a wrong old password") << "secret" << true << ""
                                                     << "1005=bad 1012"
                                                     << "Clear Password Fail"
                                                     << "" << Check::Nothing << "";
    // Setup ends by emptying the hint field, so "remember" can only come back through the recall
    // button.
    QTest::newRow("recall shows the stored hint, no message") << "" << true << "1008=pw 1009=remember 1010 1009="
                                                              << "1011"
                                                              << ""
                                                              << "" << Check::FieldEquals << "remember";
    QTest::newRow("recall without a password") << "" << true << ""
                                               << "1011"
                                               << "Its not Existed"
                                               << "" << Check::Nothing << "";
    QTest::newRow("get the serial number") << "" << true << ""
                                           << "1013"
                                           << ""
                                           << "" << Check::SerialInField << "";
    QTest::newRow("read-only without a serial number")
        << "" << true << ""
        << "1014"
        << "Please Get SerialNumber First!" << app << Check::UnitWritable << "";
    // "abc" counts as LUN 0. Setup fetches the serial number first, since 1014 refuses to work
    // with that field empty.
    QTest::newRow("enable read-only; a LUN that is no number is 0")
        << "" << true << "1013"
        << "1038=abc 1014"
        << "Enable Lun0 Read Only Success!" << app << Check::UnitReadOnly << "";
    // Setup makes the unit read-only, so finding it writable proves that 1015 changed it.
    QTest::newRow("disable read-only") << "" << true << "1013 1038=0 1014"
                                       << "1015"
                                       << "Disable Lun0 Read Only Success!" << app << Check::UnitWritable << "";
    // The backslash keeps the blank inside the step, so the field holds " 2" and the message must
    // say Lun2. The check looks at unit 0, which has to stay untouched.
    QTest::newRow("a typed serial of no device") << "" << true << ""
                                                 << "1037=NOSUCH 1038=\\ 2 1014"
                                                 << "Enable Lun2 Read Only Fail!" << app << Check::UnitWritable << "";
    QTest::newRow("disable on no device") << "" << true << ""
                                          << "1037=NOSUCH 1038=3 1015"
                                          << "Disable Lun3 Read Only Fail!" << app << Check::Nothing << "";
    // The password in 1005 is the right one, so the missing drive alone can cause the message. The
    // + binds tighter than <<, so the button number joins the steps text.
    for (const char* button : {"1006", "1007", "1010", "1012"})
        QTest::newRow(qPrintable(QStringLiteral("no drive: %1").arg(button)))
            << "secret" << false << ""
            << "1005=secret 1008=x " + QString::fromLatin1(button) << "Please Select Disk Letter Again" << app
            << Check::NoCommandSent << "";
    // A password is stored, yet the text is the same as for a device with none.
    QTest::newRow("no drive: recall fails") << "secret" << false << ""
                                            << "1011"
                                            << "Its not Existed"
                                            << "" << Check::NoCommandSent << "";
    // An empty value makes the check demand that the hint and serial fields are both empty.
    QTest::newRow("no drive: serial stays empty") << "" << false << ""
                                                  << "1013"
                                                  << ""
                                                  << "" << Check::FieldEquals << "";
}

void PasswordPageTest::buttons() {
    QFETCH(QString, stored);
    QFETCH(bool, drive);
    QFETCH(QString, setup);
    QFETCH(QString, steps);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(Check, check);
    QFETCH(QString, value);

    const wqx::sim::BenchDevice device = bench_->AddDevice(wqx::test::Layout(0, 0, 0, 0, stored.toStdString()));
    window_ = std::make_unique<ConsoleWindow>();
    // Opening the window selects the only device's letter. The password checks below use 'D'
    // directly, so the test stops here if it differs.
    QCOMPARE(g_cDiskLetter, 'D');
    // Setup needs the drive, so it runs before the letter is cleared; boxes and trace are emptied
    // after it, so that only the counted steps show up in them.
    RunSteps(page(), setup);
    if (!drive) g_cDiskLetter = 0;
    bench_->boxes.clear();
    wqx::sim::PersistentDevice& controller = bench_->bench().controller(device.id);
    controller.clear_trace();

    RunSteps(page(), steps);

    if (message.isEmpty()) {
        QCOMPARE(bench_->Texts(), QStringList());
    } else {
        QCOMPARE(bench_->Texts(), QStringList{message});
        // front() is valid because the line before has found exactly one box.
        QCOMPARE(bench_->boxes.front().caption, caption == kAppCaption ? QCoreApplication::applicationName() : caption);
    }
    // One byte longer than the size passed on and zeroed, so the text ends with a zero even when
    // the hint fills WQX_HINT_SIZE. It stands before the switch because a case label may not jump
    // over an initialization.
    char hint[WQX_HINT_SIZE + 1] = {};
    switch (check) {
    case Check::Nothing:
        break;
    case Check::SecurityOpen:
    case Check::SecurityClosed:
        QCOMPARE(controller.ram_state().security_open, check == Check::SecurityOpen);
        break;
    case Check::PasswordWithHint:
        QVERIFY(IsPasswordSet('D') != 0);
        QVERIFY(GetPasswordHint(hint, WQX_HINT_SIZE, 'D') != 0);
        QCOMPARE(QString::fromLatin1(hint), value);
        break;
    case Check::FieldEquals:
        // The two texts are joined, so the field the row is not about has to be empty.
        QCOMPARE(TextOf(page(), IDC_EDIT_HINT) + TextOf(page(), IDC_EDIT_SERIAL), value);
        break;
    case Check::SerialInField:
        QCOMPARE(TextOf(page(), IDC_EDIT_SERIAL), QString::fromStdString(device.identity.serial));
        break;
    case Check::UnitReadOnly:
    case Check::UnitWritable:
        QCOMPARE(controller.units().at(0).read_only, check == Check::UnitReadOnly);
        break;
    case Check::NoCommandSent:
        QCOMPARE(controller.trace().size(), std::size_t{0});
        break;
    }
}

// The drive's root is announced once the message box is closed, also without a drive.
void PasswordPageTest::shell_is_told_after_the_message_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("drive");
    QTest::addColumn<QString>("path");
    QTest::newRow("log in") << IDC_BTN_LOGIN << true << "D:\\";
    QTest::newRow("log out") << IDC_BTN_LOGOUT << true << "D:\\";
    QTest::newRow("log in without a drive") << IDC_BTN_LOGIN << false << "";
    QTest::newRow("log out without a drive") << IDC_BTN_LOGOUT << false << "";
}

void PasswordPageTest::shell_is_told_after_the_message() {
    QFETCH(int, button);
    QFETCH(bool, drive);
    QFETCH(QString, path);
    bench_->AddDevice(wqx::test::Layout(0, 0, 0, 0, "secret"));
    window_ = std::make_unique<ConsoleWindow>();
    if (!drive) g_cDiskLetter = 0;
    // Drops whatever was recorded while the window opened, so the count below belongs to the click
    // alone.
    bench_->host().shell().clear_records();
    Click(page(), button);
    QCOMPARE(bench_->boxes.size(), std::size_t{1});
    // The box notes how many notices existed when it was shown. None then and exactly one at the
    // end puts the notice after the message.
    QCOMPARE(bench_->boxes.front().notices_before, std::size_t{0});
    const auto notices = bench_->host().shell().notices();
    QCOMPARE(notices.size(), std::size_t{1});
    QCOMPARE(notices.front().event, 0x1000u);
    QCOMPARE(QString::fromStdString(notices.front().path), path);
}

// No row expects the dialog to close. The boxes column tells whether the focused button was
// pressed, since logging in shows one message box: Enter gives 0 and Space gives 1. Values are
// cast to int because Qt Test requires each one to match its column's type.
void PasswordPageTest::key_filter_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("focus");  // the control that has the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("dialogCloses");
    QTest::addColumn<int>("boxes");  // message boxes shown (a button's action)

    const int keypad = Qt::KeypadModifier;
    QTest::newRow("Esc in the password field") << 0 << IDC_EDIT_OLD_PASSWORD << int(Qt::Key_Escape) << 0 << false << 0;
    QTest::newRow("Enter in the password field")
        << 0 << IDC_EDIT_OLD_PASSWORD << int(Qt::Key_Return) << 0 << false << 0;
    QTest::newRow("keypad Enter in the serial field")
        << 0 << IDC_EDIT_SERIAL << int(Qt::Key_Enter) << keypad << false << 0;
    QTest::newRow("keypad Enter on the log-in button")
        << 0 << IDC_BTN_LOGIN << int(Qt::Key_Enter) << keypad << false << 0;
    QTest::newRow("Enter on the log-in button") << 0 << IDC_BTN_LOGIN << int(Qt::Key_Return) << 0 << false << 0;
    QTest::newRow("Esc on the log-out button") << 0 << IDC_BTN_LOGOUT << int(Qt::Key_Escape) << 0 << false << 0;
    QTest::newRow("Space still presses a button") << 0 << IDC_BTN_LOGIN << int(Qt::Key_Space) << 0 << false << 1;
    QTest::newRow("the Hidden page has no filter, but Esc closes nothing")
        << 1 << IDC_EDIT_LBA << int(Qt::Key_Escape) << 0 << false << 0;
}

void PasswordPageTest::key_filter() {
    // The local name hides the member function page(), so the widget is fetched through
    // window_->page(page).
    QFETCH(int, page);
    QFETCH(int, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, dialogCloses);
    QFETCH(int, boxes);
    bench_->AddDevice();
    window_ = std::make_unique<ConsoleWindow>();
    window_->PressTab(page);
    // Connected before the key is sent, or a closing dialog would go unnoticed by the count.
    QSignalSpy finished(&window_->dialog(), &QDialog::finished);
    QWidget* target = Control(window_->page(page), focus);
    QVERIFY(target != nullptr);
    // A widget gets the keyboard focus only in the active window.
    window_->dialog().activateWindow();
    target->setFocus();
    QTest::keyClick(target, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
    QCOMPARE(finished.count(), dialogCloses ? 1 : 0);
    QCOMPARE(window_->dialog().isVisible(), !dialogCloses);
    QCOMPARE(int(bench_->boxes.size()), boxes);
}

// The .moc include below is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(PasswordPageTest)
#include "password_page_test.moc"
