// The main dialog on a bench: the drive list and its refill on device changes (also
// those another process makes), safe removal, page switching, the system commands.
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QtTest>

#include <fstream>
#include <memory>

#include "console_bench.h"
#include "sim/store/store.h"
#include "dialog_builder.h"
#include "disk_letter.h"
#include "format_page.h"
#include "hex_edit.h"
#include "hidden_page.h"
#include "library.h"
#include "page_tab_ctrl.h"
#include "resource.h"
#include "window_messages.h"
#include "wqx/codes.h"

using namespace wqx::console;
using namespace wqx::console::test;

namespace {

// With WQX_SCREENSHOTS=DIR a picture of the window as it is now, for a person to look at.
void SaveScreenshot(QWidget& window, const QString& name) {
    // An unset variable and one set to nothing both give an empty string, so an ordinary run
    // writes no files.
    const QString dir = qEnvironmentVariable("WQX_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    // QVERIFY returns only from this helper. A failed save marks the running test as failed, but
    // the caller goes on with its next statement, which is why the calls stand at the end of the
    // tests.
    QVERIFY(window.grab().save(dir + u'/' + name + QStringLiteral(".png")));
}

}  // namespace

// Qt Test runs the private slots in the order declared. A slot x_data fills the table for x, and x
// then runs once per row, with init and cleanup around each run. The usual order inside a test is:
// add devices to the bench, create the window, act on it, then compare the list, g_cDiskLetter and
// what the bench recorded.
class ConsoleDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void drive_list_data();
    void drive_list();
    void choosing_a_letter();
    void a_corrupt_device_is_named_and_the_others_listed();
    void safe_removal_without_a_drive();
    void safe_removal_empties_the_list();
    void safe_removal_ejects_the_device_behind_the_chosen_letter();
    void changes_by_another_process_refill_the_list();
    void a_device_change_refreshes_only_the_format_page_data();
    void a_device_change_refreshes_only_the_format_page();
    void pages_switch_only_on_a_press();
    void a_start_page_lies_where_the_first_does_data();
    void a_start_page_lies_where_the_first_does();
    void the_window_fits_the_screen();
    void system_commands_data();
    void system_commands();
    void enter_and_escape_in_a_page_field_do_nothing_data();
    void enter_and_escape_in_a_page_field_do_nothing();
    void escape_with_unwritten_hex_edits_asks_data();
    void escape_with_unwritten_hex_edits_asks();
    void no_button_is_a_default();
    void first_focus_is_on_the_drive_list();
    void an_empty_caption_is_shown_empty();

private:
    // Looks the list up in the current window on each call, so it may be used only while window_
    // holds a window.
    QComboBox* Drives() { return ControlAs<QComboBox>(window_->dialog(), IDC_COMBO_DISK); }
    // Gives the entries in the order shown, so a comparison with a list of letters checks the
    // order as well as the content.
    QStringList Letters() {
        QStringList letters;
        for (int i = 0; i < Drives()->count(); ++i) letters << Drives()->itemText(i);
        return letters;
    }

    // Members are destroyed in reverse order of declaration, so with the bench declared first the
    // window goes before it here too, as in cleanup.
    std::unique_ptr<ConsoleBench> bench_;
    std::unique_ptr<ConsoleWindow> window_;
};

// Each test and each data row gets a bench of its own. The window is left to the test, which
// usually has to add devices before the console first fills its list.
void ConsoleDlgTest::init() { bench_ = std::make_unique<ConsoleBench>(); }

// The window goes first, while the bench it works on still exists.
void ConsoleDlgTest::cleanup() {
    window_.reset();
    bench_.reset();
}

void ConsoleDlgTest::drive_list_data() {
    QTest::addColumn<QList<int>>("layouts");  // one device per entry, in this partition mode
    QTest::addColumn<QStringList>("letters");
    QTest::addColumn<char>("chosen");
    // The zero character in g_cDiskLetter stands for no drive chosen.
    QTest::newRow("no device: empty, no drive chosen") << QList<int>{} << QStringList{} << '\0';
    QTest::newRow("one device") << QList<int>{0} << QStringList{"D"} << 'D';
    // One device can take several letters: the one in mode 2 takes D and E, so the next device
    // starts at F.
    QTest::newRow("a two-unit device and another") << QList<int>{2, 0} << QStringList{"D", "E", "F"} << 'D';
}

void ConsoleDlgTest::drive_list() {
    QFETCH(QList<int>, layouts);
    // Only mode 2 gets a third argument other than zero: 64 * 2048 - 4096 = 126976.
    for (int mode : layouts) bench_->AddDevice(wqx::test::Layout(mode, 0, mode == 2 ? 64 * 2048 - 4096 : 0));
    window_ = std::make_unique<ConsoleWindow>();
    QTEST(Letters(), "letters");
    QTEST(g_cDiskLetter, "chosen");
    // An empty combo box reports index -1. With entries the first must be selected, in step with
    // the letter in g_cDiskLetter.
    QCOMPARE(Drives()->currentIndex(), Letters().isEmpty() ? -1 : 0);
}

void ConsoleDlgTest::choosing_a_letter() {
    bench_->AddDevice();
    bench_->AddDevice();
    window_ = std::make_unique<ConsoleWindow>();
    Drives()->setFocus();
    // Down moves the selection from D to E without opening the list. The global letter has to
    // follow a change made by key, not only one made by the refill.
    QTest::keyClick(Drives(), Qt::Key_Down);
    QCOMPARE(g_cDiskLetter, 'E');
    // Refresh selects the first letter again.
    Click(window_->dialog(), IDC_BTN_REFRESH);
    QCOMPARE(g_cDiskLetter, 'D');
    QCOMPARE(Drives()->currentText(), QStringLiteral("D"));
}

// Another process left a state file of the first device broken.
void ConsoleDlgTest::a_corrupt_device_is_named_and_the_others_listed() {
    const wqx::sim::BenchDevice broken = bench_->AddDevice();
    bench_->AddDevice();
    // The device's files lie in a folder named by its id, so the id from the bench is enough to
    // find them.
    const auto folder = bench_->dir() / "devices" / std::to_string(broken.id);
    // The stream is a temporary: it is closed at the end of this statement, so the broken text is
    // in the file before the next step.
    std::ofstream(folder / "ram.json", std::ios::trunc) << "{broken";
    // The bump has to follow the write. A reader that notices the new generation then finds the
    // broken text and not the old state.
    wqx::sim::Generation(folder / "device.gen").bump();
    window_ = std::make_unique<ConsoleWindow>();
    // The second device keeps E. The broken one still occupies D, so the letters do not move up
    // when a device can't be read.
    QCOMPARE(Letters(), QStringList{"E"});
    QCOMPARE(bench_->boxes.size(), std::size_t{1});
    QVERIFY2(bench_->Texts().front().contains(QString::fromStdString((folder / "ram.json").string())),
             qPrintable(bench_->Texts().front()));
    Click(window_->dialog(), IDC_BTN_REFRESH);
    // Refresh goes over the devices again, but the count stays at one: the same broken file is not
    // reported a second time.
    QCOMPARE(bench_->boxes.size(), std::size_t{1});
}

void ConsoleDlgTest::safe_removal_without_a_drive() {
    window_ = std::make_unique<ConsoleWindow>();
    Click(window_->dialog(), IDC_BTN_SAFE_REMOVE);
    QCOMPARE(bench_->Texts(), QStringList{"Please re-Select the DiskLetter Again"});
    // A box raised without a caption of its own carries the application's name.
    QCOMPARE(bench_->boxes.front().caption, QCoreApplication::applicationName());
}

void ConsoleDlgTest::safe_removal_empties_the_list() {
    const wqx::sim::BenchDevice device = bench_->AddDevice();
    window_ = std::make_unique<ConsoleWindow>();
    Click(window_->dialog(), IDC_BTN_SAFE_REMOVE);
    // The ejection is complete when the click returns, so it is compared at once. The list is
    // emptied later through the event loop, which is why the next check waits.
    QCOMPARE(bench_->bench().device(device.id)->state, wqx::sim::PlugState::Ejected);
    QTRY_COMPARE(Letters(), QStringList{});
    // Success is silent: a box here would mean the removal reported something.
    QVERIFY(bench_->boxes.empty());
    // The removed device's letter stays the current one.
    QCOMPARE(g_cDiskLetter, 'D');
}

void ConsoleDlgTest::safe_removal_ejects_the_device_behind_the_chosen_letter() {
    // Letters out of plug order: the third device takes D:, the first comes back on F:.
    const wqx::sim::BenchDevice first = bench_->AddDevice();
    const wqx::sim::BenchDevice second = bench_->AddDevice();
    // At this point the first device holds D and the second E. Unplugging the first frees D for
    // the third, and when the first returns, F is the next free letter.
    bench_->bench().unplug(first.id);
    const wqx::sim::BenchDevice third = bench_->AddDevice();
    bench_->bench().plug(first.id);
    window_ = std::make_unique<ConsoleWindow>();
    QCOMPARE(g_cDiskLetter, 'D');
    Click(window_->dialog(), IDC_BTN_SAFE_REMOVE);
    QCOMPARE(bench_->bench().device(third.id)->state, wqx::sim::PlugState::Ejected);
    // Taking the letter for a position in the order of adding would turn D into the first device.
    // The two checks on the others catch such a mix-up, which the check on the third alone would
    // not explain.
    QCOMPARE(bench_->bench().device(first.id)->state, wqx::sim::PlugState::Plugged);
    QCOMPARE(bench_->bench().device(second.id)->state, wqx::sim::PlugState::Plugged);
}

void ConsoleDlgTest::changes_by_another_process_refill_the_list() {
    window_ = std::make_unique<ConsoleWindow>();
    QCOMPARE(Letters(), QStringList{});
    // A second Bench on the same folder plays the other process. Nothing here calls the window, so
    // it has to notice the change through the shared folder.
    wqx::sim::Bench other = wqx::sim::Bench::open(bench_->dir());
    wqx::sim::AddOptions options;
    options.capacity_sectors = 64 * 2048;
    const wqx::sim::BenchDevice device = other.add(options);
    // The change arrives at some later turn of the event loop. QTRY_COMPARE keeps the loop running
    // and repeats the comparison until it holds or its time is up.
    QTRY_COMPARE(Letters(), QStringList{"D"});
    QCOMPARE(g_cDiskLetter, 'D');
    other.unplug(device.id);
    QTRY_COMPARE(Letters(), QStringList{});
}

void ConsoleDlgTest::a_device_change_refreshes_only_the_format_page_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("Password page") << 0 << false;
    QTest::newRow("Format page") << 2 << true;
}

void ConsoleDlgTest::a_device_change_refreshes_only_the_format_page() {
    QFETCH(int, page);
    int queries = 0;
    // Starts from the library's own calls and replaces one of them, so everything else the pages
    // ask for behaves as usual.
    library::PartitionCalls calls = library::LibraryPartitionCalls();
    // Counts the calls and fills every output with zero, so the caller never works with values
    // left unset.
    calls.GetDiskCurrentMode = [&](std::uint32_t* t, std::uint32_t* p, std::uint32_t* s, std::uint32_t* c,
                                   std::uint32_t* h, std::uint8_t* w, char) {
        ++queries;
        *t = *p = *s = *c = *h = 0;
        *w = 0;
        return 1;
    };
    library::SetPartitionCalls(calls);
    bench_->AddDevice();
    window_ = std::make_unique<ConsoleWindow>();
    window_->PressTab(page);
    // Creating the window and pressing the tab may already have asked for the mode. Only queries
    // caused by the message below are to count.
    queries = 0;
    // Any event code refills the list.
    QVERIFY(window_messages().post(window_->dialog().GetSafeHwnd(), WQX_WM_DEVICECHANGE, 0x0007, 0));
    // Delivers the posted message before returning, so the results can be compared without
    // waiting.
    QCoreApplication::sendPostedEvents();
    // The test fixes whether there was a query, not how many. On the Password page a single one
    // would be a failure.
    QTEST(queries > 0, "refreshed");
    // The list itself is refilled whichever page is open; only the page's own refresh differs
    // between the rows.
    QCOMPARE(Letters(), QStringList{"D"});
}

void ConsoleDlgTest::pages_switch_only_on_a_press() {
    window_ = std::make_unique<ConsoleWindow>();
    CPageTabCtrl& tab = window_->tab();
    QCOMPARE(tab.CurrentPage(), 0);
    QVERIFY(window_->page(0).isVisible());
    QCOMPARE(tab.TabBar().tabText(2), QStringLiteral("Format Function"));

    window_->PressTab(2);
    QCOMPARE(tab.CurrentPage(), 2);
    QVERIFY(window_->page(2).isVisible());
    QVERIFY(!window_->page(0).isVisible());
    // A press also moves the focus into the new page. Were it left on a control of the hidden
    // page, typing would go nowhere visible.
    QVERIFY(window_->page(2).isAncestorOf(QApplication::focusWidget()));

    // Pressing the tab of the page already open must not leave it or hide it.
    window_->PressTab(2);
    QCOMPARE(tab.CurrentPage(), 2);

    // The keyboard moves the tab, not the page.
    tab.TabBar().setFocus();
    // The tab bar's current index and the control's current page are two separate states. Left
    // takes the first from 2 to 1 while the second stays at 2.
    QTest::keyClick(&tab.TabBar(), Qt::Key_Left);
    QCOMPARE(tab.TabBar().currentIndex(), 1);
    QCOMPARE(tab.CurrentPage(), 2);
    QVERIFY(window_->page(2).isVisible());
    QVERIFY(!window_->page(1).isVisible());

    // Pages fill the control below the tabs.
    const QRect tab_rect = tab.TabBar().tabRect(0);
    // QRect::bottom() is the last row inside the rectangle. With a tab whose bottom is 23, the
    // page starts at row 25, leaving row 24 free. Its height is the control's height less 26, so
    // it ends one row above the control's last one; the width leaves one column free on the right
    // in the same way.
    QCOMPARE(window_->page(2).geometry(),
             QRect(tab_rect.left(), tab_rect.bottom() + 2, tab.width() - tab_rect.left() - 1,
                   tab.height() - tab_rect.bottom() - 3));
}

void ConsoleDlgTest::a_start_page_lies_where_the_first_does_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("password") << 0;
    QTest::newRow("hidden") << 1;
    QTest::newRow("format") << 2;
}

// quelbrin --page: the page is chosen before the window is shown. It lies where the
// Password page lies in a console started on it, with the tabs from the left edge.
void ConsoleDlgTest::a_start_page_lies_where_the_first_does() {
    QFETCH(int, page);
    bench_->AddDevice();
    window_ = std::make_unique<ConsoleWindow>();
    // An ordinary start gives the expected values, so the test holds for any font or style and
    // needs no fixed pixel numbers.
    const QRect expected = window_->page(0).geometry();
    const QRect first_tab = window_->tab().TabBar().tabRect(0);
    window_.reset();

    // Built by hand because the page has to be chosen between Create and show. The layout then
    // happens with the later page already current, which is the case under test.
    CConsoleDlg dialog;
    dialog.Create();
    dialog.TabCtrl().ShowPage(page);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.TabCtrl().CurrentPage(), page);
    // A tab bar scrolled to bring a later tab into view would report another rectangle for tab 0.
    QCOMPARE(dialog.TabCtrl().TabBar().tabRect(0), first_tab);
    QCOMPARE(dialog.TabCtrl().Page(page)->geometry(), expected);
    SaveScreenshot(dialog, QStringLiteral("start-page-%1").arg(page));
}

// The template's size where the screen has room for it, else the screen's room, with
// every control still reached by scrolling.
void ConsoleDlgTest::the_window_fits_the_screen() {
    window_ = std::make_unique<ConsoleWindow>();
    CConsoleDlg& dialog = window_->dialog();
    // The controls lie on a widget inside the scroll area, not on the dialog itself. The tab
    // control's parent is that widget, and it keeps the template's size even when the window is
    // smaller.
    QWidget* client = Control(dialog, IDC_PAGE_TAB)->parentWidget();
    const DialogTemplate& t = FindDialogTemplate(IDD_CONSOLE_DIALOG);
    const QSize template_size = MeasureDialogUnits(client->font()).ToPixels(t.cx, t.cy);
    QCOMPARE(client->size(), template_size);
    const QSize room = dialog.screen()->availableGeometry().size();
    // frameGeometry() includes the title bar and borders and size() does not. The difference has
    // to come off the screen's room before the two are compared.
    const QSize frame = dialog.frameGeometry().size() - dialog.size();
    const QSize free = room - frame;
    // expandedTo takes the larger value in each direction, so equality means the template fits in
    // both. With 1024x740 free, 800x600 fits, while 800x900 gives 1024x900 and takes the other
    // branch.
    if (free.expandedTo(template_size) == free) {
        QCOMPARE(dialog.size(), template_size);
    } else {
        // Within the room, and all of it in a direction that scrolls.
        QCOMPARE(free.expandedTo(dialog.size()), free);
        if (template_size.height() > free.height()) QCOMPARE(dialog.height(), free.height());
        if (template_size.width() > free.width()) QCOMPARE(dialog.width(), free.width());
    }
    auto* scroll = dialog.findChild<QScrollArea*>();
    QVERIFY(scroll != nullptr);
    // The viewport plus the scroll bar's maximum is the farthest point that can be reached: a
    // viewport of 500 with a maximum of 300 shows everything up to 800.
    QVERIFY(scroll->viewport()->width() + scroll->horizontalScrollBar()->maximum() >= template_size.width());
    QVERIFY(scroll->viewport()->height() + scroll->verticalScrollBar()->maximum() >= template_size.height());
    SaveScreenshot(dialog, QStringLiteral("window-%1x%2").arg(room.width()).arg(room.height()));
}

void ConsoleDlgTest::system_commands_data() {
    QTest::addColumn<unsigned>("command");
    QTest::addColumn<QStringList>("modal");
    QTest::addColumn<bool>("closes");
    QTest::newRow("the About entry") << IDM_ABOUTBOX << QStringList{"wqx::console::CAboutBox"} << false;
    // Windows keeps the low four bits of a system command for itself, so they are masked off
    // before comparing: 0x001F becomes 0x0010 and has to open the same box.
    QTest::newRow("only the high bits count") << 0x001Fu << QStringList{"wqx::console::CAboutBox"} << false;
    QTest::newRow("close keeps its meaning") << unsigned{CConsoleDlg::SC_CLOSE} << QStringList{} << true;
    QTest::newRow("another command") << 0xF100u << QStringList{} << false;
}

void ConsoleDlgTest::system_commands() {
    QFETCH(unsigned, command);
    QFETCH(QStringList, modal);
    QFETCH(bool, closes);
    window_ = std::make_unique<ConsoleWindow>();
    // Called directly, as the window's system menu would do it, so the test does not depend on the
    // platform having such a menu.
    window_->dialog().OnSysCommand(command);
    QCOMPARE(QStringList(bench_->modal_dialogs.begin(), bench_->modal_dialogs.end()), modal);
    QCOMPARE(window_->dialog().isVisible(), !closes);
}

void ConsoleDlgTest::enter_and_escape_in_a_page_field_do_nothing_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("key");
    // The page has to be the one that holds the field, since the test looks the control up inside
    // that page.
    const struct {
        const char* name;
        int page;
        int field;
    } fields[] = {{"password", 0, IDC_EDIT_OLD_PASSWORD}, {"LBA", 1, IDC_EDIT_LBA},
                  {"length", 1, IDC_EDIT_LENGTH},         {"public MB", 2, IDC_EDIT_PUBLIC_MB},
                  {"ISO path", 2, IDC_EDIT_ISO_PATH},     {"partition list", 2, IDC_COMBO_PARTITION}};
    const struct {
        const char* name;
        int key;
    } keys[] = {{"Enter", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}, {"Esc", Qt::Key_Escape}};
    // Six fields times three keys give 18 rows, each named after its key and field.
    for (const auto& f : fields)
        for (const auto& k : keys)
            QTest::newRow(qPrintable(QStringLiteral("%1 in %2").arg(QLatin1String(k.name), QLatin1String(f.name))))
                << f.page << f.field << k.key;
}

// No button takes Enter for itself and no page passes Enter or Esc on to the dialog:
// the chosen drive (not the first) stays, nothing is pressed, the console stays open.
void ConsoleDlgTest::enter_and_escape_in_a_page_field_do_nothing() {
    QFETCH(int, page);
    QFETCH(int, field);
    QFETCH(int, key);
    bench_->AddDevice();
    bench_->AddDevice();
    window_ = std::make_unique<ConsoleWindow>();
    // E is chosen first so that a stray press of Refresh would show: it selects the first letter
    // again and would set g_cDiskLetter back to D.
    Drives()->setFocus();
    QTest::keyClick(Drives(), Qt::Key_Down);
    QCOMPARE(g_cDiskLetter, 'E');
    window_->PressTab(page);
    QWidget* target = Control(window_->page(page), field);
    QVERIFY(target != nullptr);
    target->setFocus();
    // The key goes to whichever widget really took the focus, as it would from a keyboard. The
    // keypad's Enter also carries the keypad modifier.
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(g_cDiskLetter, 'E');
    QCOMPARE(Drives()->currentText(), QStringLiteral("E"));
    QVERIFY(bench_->boxes.empty());
    QVERIFY(window_->dialog().isVisible());
    // 0 is both QDialog's initial result and its Rejected, so this rules out an accepted dialog
    // only. A rejected one is caught by the visibility check above.
    QCOMPARE(window_->dialog().result(), 0);
}

void ConsoleDlgTest::escape_with_unwritten_hex_edits_asks_data() {
    QTest::addColumn<QString>("typed");  // into the hex editor, at its first byte
    QTest::addColumn<bool>("written");   // then Write 1 sector
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closes");
    QTest::newRow("no edits: closes") << "" << false << false << false << true;
    QTest::newRow("edits, the operator keeps them") << "ab" << false << false << true << false;
    QTest::newRow("edits, the operator lets them go") << "ab" << false << true << true << true;
    // The editor compares values and not keystrokes. The first byte reads as 00, so typing 00
    // leaves nothing to lose and no question is due.
    QTest::newRow("edits typed back to the bytes read: closes") << "00" << false << false << false << true;
    QTest::newRow("edits written: closes") << "ab" << true << false << false << true;
}

// Escape in the drive list closes the console as the dialog's cancel, unless the hex
// editor holds bytes that would be lost and the operator keeps them.
void ConsoleDlgTest::escape_with_unwritten_hex_edits_asks() {
    QFETCH(QString, typed);
    QFETCH(bool, written);
    QFETCH(bool, answer);
    bench_->AddDevice(wqx::test::Layout(0, 64));
    bench_->question_answer = answer;
    window_ = std::make_unique<ConsoleWindow>();
    window_->PressTab(1);
    CHexEdit& editor = window_->tab().HiddenPage().HexEdit();
    editor.setFocus();
    QTest::keyClicks(&editor, typed);
    // Once the sector is written the typed bytes are on the device, so the Escape below has
    // nothing left to ask about.
    if (written) RunSteps(window_->page(1), QStringLiteral("1033=0 1031=1 1032"));
    QVERIFY(bench_->boxes.empty());
    // The hex page is hidden again when Escape comes, so the dialog has to ask about edits on a
    // page that isn't open.
    window_->PressTab(0);
    Drives()->setFocus();
    QTest::keyClick(Drives(), Qt::Key_Escape);
    // Questions are recorded apart from plain message boxes, so this tells a request for a
    // decision from a mere notice.
    QTEST(!bench_->questions.empty(), "asked");
    QTEST(!window_->dialog().isVisible(), "closes");
}

void ConsoleDlgTest::no_button_is_a_default() {
    window_ = std::make_unique<ConsoleWindow>();
    for (QPushButton* button : window_->dialog().findChildren<QPushButton*>()) {
        QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));
        // In a QDialog, Qt makes push buttons autoDefault unless told otherwise, and such a button
        // takes Enter when it has the focus. Every button therefore needs it switched off,
        // including those on hidden pages, which findChildren finds too.
        QVERIFY2(!button->autoDefault(), qPrintable(button->objectName()));
    }
}

// The tab control is no tab stop: the first control that is one has the focus.
void ConsoleDlgTest::first_focus_is_on_the_drive_list() {
    bench_->AddDevice();
    window_ = std::make_unique<ConsoleWindow>();
    // The application has no focus widget until one of its windows is active, so the comparison
    // would fail if made too early.
    QVERIFY(QTest::qWaitForWindowActive(&window_->dialog()));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Drives()));
    QVERIFY((window_->tab().TabBar().focusPolicy() & Qt::TabFocus) == 0);
}

// The platform puts the application's name into a title left empty; the console's
// empty caption is a blank one.
void ConsoleDlgTest::an_empty_caption_is_shown_empty() {
    window_ = std::make_unique<ConsoleWindow>();
    // The title has to be non-empty and yet blank once trimmed; either check alone would let one
    // of the two wrong titles pass.
    const QString title = window_->dialog().windowTitle();
    QVERIFY(!title.isEmpty());
    QCOMPARE(title.trimmed(), QString());
}

// The class with Q_OBJECT is declared in a .cpp file, so moc's output for it has to be included
// after it.
QTEST_MAIN(ConsoleDlgTest)
#include "console_dlg_test.moc"
