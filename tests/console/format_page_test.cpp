// The Format Function page. What the page sends and shows is checked against stand-ins
// for the partition operations (every result code, exact arguments); the progress bars
// against messages posted through the host; the ISO update and the partition
// operations themselves against a bench.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QtTest>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

#include "cdrom/iso_workers.h"
#include "console_bench.h"
#include "disk_letter.h"
#include "format_page.h"
#include "page_tab_ctrl.h"
#include "library.h"
#include "resource.h"
#include "wqx/codes.h"

using namespace wqx::console;
using namespace wqx::console::test;

namespace {

// Sizes pass to and from the partition operations in sectors, while the page shows megabytes. 2048
// sectors of 512 bytes make 1 MB, so 131072 sectors appear as "64.00".
constexpr std::uint32_t kMb = 2048;

// One recorded mode change, with its sizes in sectors. The mode starts at -1 because 0 is a real
// layout (Initialize), so an entry that was never filled in can't pass for one.
struct ModeChange {
    std::uint32_t pub = 0, security = 0, cdrom = 0, hidden = 0;
    int mode = -1;
    char letter = 0;
    WQX_HWND window = 0;
};

// Stand-ins that answer with fixed values and remember what they were asked.
struct FakePartition {
    int mode = 0;
    std::uint32_t sizes[5] = {};  // total, public, security, CD-ROM, hidden
    unsigned set_result = WQX_RESULT_SUCCESS;
    int reformat_result = WQX_RESULT_SUCCESS;
    // Counts the times the page asked for the current layout, which is how the tests tell a
    // refresh from a mere repaint.
    int mode_queries = 0;
    std::vector<ModeChange> changes;
    std::vector<std::pair<char, int>> reformats;
    std::vector<int> format_bar;  // bar 1017 after each progress message and pump
    // Stays null until Open() has built the window; the mode change then skips its bar readings.
    QProgressBar* bar = nullptr;

    // The three callbacks capture this and read the fields when they are called. A test may
    // therefore change a result after installing, but the object has to stay at the same address
    // as long as the calls can be made.
    void Install() {
        library::SetPartitionCalls({
            [this](std::uint32_t* t, std::uint32_t* p, std::uint32_t* s, std::uint32_t* c, std::uint32_t* h,
                   std::uint8_t* w, char) {
                // The sizes are handed out whatever the mode is, so a test with an unknown mode
                // can show that the page leaves them unused.
                ++mode_queries;
                *t = sizes[0], *p = sizes[1], *s = sizes[2], *c = sizes[3], *h = sizes[4], *w = 0;
                return mode;
            },
            [this](std::uint32_t p, std::uint32_t s, std::uint32_t c, std::uint32_t h, int m, char letter,
                   WQX_HWND window) {
                // The arguments are stored before any progress is posted, so they are on record
                // even if a message handler fails a check.
                changes.push_back({p, s, c, h, m, letter, window});
                // As the mode change does: each position posted, then the thread's messages pumped.
                for (std::uintptr_t position : {0, 5, 7, 10}) {
                    // The positions go to the window the page passed in, so a wrong handle would
                    // leave the bar where it was.
                    wqx::host::current().messages().post(window, WM_TASK_PROGRESS, position, 0);
                    // Pumping after each post lets the page handle that position before the next
                    // one is queued. Without it the readings below would lag behind the positions.
                    wqx::host::current().messages().pump();
                    if (bar != nullptr) format_bar.push_back(bar->value());
                }
                // The outcome comes back only after position 10, so a failing result also leaves a
                // full set of progress messages behind.
                return set_result;
            },
            [this](char letter, int region) {
                reformats.emplace_back(letter, region);
                return reformat_result;
            },
        });
    }
};

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name, and init() and cleanup() run around each row, so no row sees another's window
// or recorded calls.
class FormatPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refresh_when_shown_data();
    void refresh_when_shown();
    void minimise_and_restore_keep_the_typed_sizes();
    void format_sends_whole_megabytes_data();
    void format_sends_whole_megabytes();
    void format_result_texts_data();
    void format_result_texts();
    void format_without_a_layout_does_nothing();
    void format_bar_follows_posted_progress();
    void progress_moves_the_last_started_bar_data();
    void progress_moves_the_last_started_bar();
    void reformat_data();
    void reformat();
    void browse_data();
    void browse();

    void iso_update_on_a_cdrom_unit();
    void iso_update_messages_data();
    void iso_update_messages();

    void bench_refresh_shows_mode_c();
    void bench_format_into_mode_d();
    void bench_reformat_public_disk();

private:
    void Open(bool with_device = true);
    // Needs window_, so it may be used only after Open() or after the test has built the window
    // itself.
    QWidget& page() { return window_->page(CPageTabCtrl::kFormatPageIndex); }
    CFormatPage& format_page() { return window_->tab().FormatPage(); }
    QProgressBar* Bar(int id) { return ControlAs<QProgressBar>(page(), id); }
    QComboBox* Combo(int id) { return ControlAs<QComboBox>(page(), id); }

    std::unique_ptr<ConsoleBench> bench_;
    std::unique_ptr<ConsoleWindow> window_;
    FakePartition fake_;
};

void FormatPageTest::init() {
    bench_ = std::make_unique<ConsoleBench>();
    // Assigning in place resets the counters, the recorded calls and the old bar pointer but keeps
    // the object's address, which the installed callbacks hold.
    fake_ = FakePartition{};
}

void FormatPageTest::cleanup() {
    // The window goes before the bench it was opened on, so nothing in its teardown meets a bench
    // that is already gone.
    window_.reset();
    bench_.reset();
}

void FormatPageTest::Open(bool with_device) {
    if (with_device) bench_->AddDevice();
    window_ = std::make_unique<ConsoleWindow>();
    window_->PressTab(CPageTabCtrl::kFormatPageIndex);
    // The bar can be looked up only once the window exists. init() drops the pointer again before
    // the next row.
    fake_.bar = Bar(IDC_PROGRESS_FORMAT);
}

// ---- with stand-ins -------------------------------------------------------------

void FormatPageTest::refresh_when_shown_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("sectors");  // total, public, security, CD-ROM, hidden
    QTest::addColumn<QString>("selected");    // the layout list's text; empty: none
    QTest::addColumn<QStringList>("fields");  // 1035, 1028, 1006, 1007, 1008
    QTest::addColumn<bool>("hidden");

    // Sectors divided by 2048, shown with two decimals: 21504 / 2048 = 10.50 for public, 40960 /
    // 2048 = 20.00 for security, 65536 / 2048 = 32.00 for CD-ROM.
    QTest::newRow("Mode-C with two decimals")
        << 3 << QList<int>{131072, 21504, 40960, 65536, 0} << "Mode-C : Public + Public/Security      (2-Luns)"
        << QStringList{"64.00", "10.50", "20.00", "32.00", "0.00"} << false;
    // 2048 hidden sectors are 1.00 MB, and a size above zero is what sets the tick; 129024 / 2048
    // leaves 63.00 for the public part.
    QTest::newRow("a hidden size ticks Hidden")
        << 0 << QList<int>{131072, 129024, 0, 0, 2048} << "Initialize : Public Only                        (1-Lun  )"
        << QStringList{"64.00", "63.00", "0.00", "0.00", "1.00"} << true;
    QTest::newRow("Mode-E") << 5 << QList<int>{131072, 0, 0, 131072, 0}
                            << "Mode-E : CD-ROM Only                    (1-Lun  )"
                            << QStringList{"64.00", "0.00", "0.00", "64.00", "0.00"} << false;
    // The list has entries 0 to 5, so mode 6 selects nothing. The size fields stay as they were,
    // but the tick set beforehand is still cleared, although the hidden size here is 4 sectors.
    QTest::newRow("an unknown mode: nothing selected, fields kept")
        << 6 << QList<int>{131072, 1, 2, 3, 4} << "" << QStringList{"kept", "kept", "kept", "kept", "kept"} << false;
}

// Builds the window by hand instead of calling Open(), because the fields must be filled with
// marker values before the page is first shown.
void FormatPageTest::refresh_when_shown() {
    QFETCH(int, mode);
    QFETCH(QList<int>, sectors);
    QFETCH(QString, selected);
    QFETCH(QStringList, fields);
    QFETCH(bool, hidden);
    fake_.mode = mode;
    for (int i = 0; i < 5; ++i) fake_.sizes[i] = static_cast<std::uint32_t>(sectors[i]);
    fake_.Install();
    bench_->AddDevice();
    window_ = std::make_unique<ConsoleWindow>();
    const int ids[] = {IDC_EDIT_TOTAL_MB, IDC_EDIT_PUBLIC_MB, IDC_EDIT_SECURITY_MB, IDC_EDIT_CDROM_MB,
                       IDC_EDIT_HIDDEN_MB};
    // The marker text shows which fields the refresh really writes: a field it skips still reads
    // "kept".
    for (int id : ids) ControlAs<QLineEdit>(page(), id)->setText(QStringLiteral("kept"));
    // Ticked beforehand, so the rows that expect no tick prove that the refresh removes it.
    ControlAs<QCheckBox>(page(), IDC_CHECK_HIDDEN)->setChecked(true);
    // Building the window alone must not query the device; the query belongs to showing the page.
    QCOMPARE(fake_.mode_queries, 0);

    window_->PressTab(CPageTabCtrl::kFormatPageIndex);
    QCOMPARE(fake_.mode_queries, 1);
    QCOMPARE(Combo(IDC_COMBO_MODE)->count(), 6);
    QCOMPARE(Combo(IDC_COMBO_MODE)->currentText(), selected);
    // The position in the layout list is the mode number itself, so reordering the entries would
    // select and send the wrong layout.
    QCOMPARE(Combo(IDC_COMBO_MODE)->currentIndex(), selected.isEmpty() ? -1 : mode);
    QStringList shown;
    for (int id : ids) shown << TextOf(page(), id);
    QCOMPARE(shown, fields);
    QCOMPARE(ControlAs<QCheckBox>(page(), IDC_CHECK_HIDDEN)->isChecked(), hidden);
    QCOMPARE(Combo(IDC_COMBO_PARTITION)->count(), 3);
    QCOMPARE(Combo(IDC_COMBO_PARTITION)->currentIndex(), -1);
}

// Minimising and restoring the window show the page again, spontaneously: that is no
// page switch, and what was typed stays.
void FormatPageTest::minimise_and_restore_keep_the_typed_sizes() {
    fake_.mode = 3;
    fake_.sizes[0] = 64 * kMb;
    fake_.Install();
    Open();
    QCOMPARE(fake_.mode_queries, 1);
    RunSteps(page(), QStringLiteral("1028=10 1006=20 1007=30"));
    // Differs from the reported mode 3, so the selection as well as the text would give away a
    // refresh.
    Combo(IDC_COMBO_MODE)->setCurrentIndex(4);
    MinimiseAndRestore(window_->dialog());
    QCOMPARE(fake_.mode_queries, 1);
    QCOMPARE(TextOf(page(), IDC_EDIT_PUBLIC_MB), QStringLiteral("10"));
    QCOMPARE(TextOf(page(), IDC_EDIT_SECURITY_MB), QStringLiteral("20"));
    QCOMPARE(TextOf(page(), IDC_EDIT_CDROM_MB), QStringLiteral("30"));
    QCOMPARE(Combo(IDC_COMBO_MODE)->currentIndex(), 4);
    // A switch back to the page still refreshes it.
    window_->PressTab(0);
    // Leaving for another page and coming back is a real page switch, so the query count rises
    // from 1 to 2.
    window_->PressTab(CPageTabCtrl::kFormatPageIndex);
    QCOMPARE(fake_.mode_queries, 2);
}

void FormatPageTest::format_sends_whole_megabytes_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QList<int>>("sent");  // public, security, CD-ROM, hidden in sectors

    // The fraction is cut off, not rounded: 1.9 becomes 1 MB, sent as 2048 sectors. The blank
    // before 20 does no harm, and the empty CD-ROM field counts as 0.
    QTest::newRow("typed 1.9 is 1 MB") << "1028=1.9 1006=\\ 20 1007=" << false << QList<int>{1 * kMb, 20 * kMb, 0, 0};
    QTest::newRow("100.50 counts as 100")
        << "1028=100.50 1006=0 1007=8" << false << QList<int>{100 * kMb, 0, 8 * kMb, 0};
    // The tick decides, not the field: 16 is typed into the hidden size, yet 0 is sent.
    QTest::newRow("a hidden size without the tick is 0")
        << "1028=10 1006=0 1007=0 1008=16" << false << QList<int>{10 * kMb, 0, 0, 0};
    // With the tick, the same 16 is sent as 16 * 2048 = 32768 sectors.
    QTest::newRow("a ticked hidden size")
        << "1028=10 1006=0 1007=0 1008=16" << true << QList<int>{10 * kMb, 0, 0, 16 * kMb};
    QTest::newRow("a ticked, empty hidden field is 0")
        << "1028=10 1006= 1007= 1008=" << true << QList<int>{10 * kMb, 0, 0, 0};
}

void FormatPageTest::format_sends_whole_megabytes() {
    QFETCH(QString, steps);
    QFETCH(bool, tick);
    QFETCH(QList<int>, sent);
    // The refresh in Open() selects entry 4 from this value, so the test presses Format without
    // choosing a layout itself.
    fake_.mode = 4;
    fake_.Install();
    Open();
    RunSteps(page(), steps);
    // Set after Open(), because the refresh there clears the tick when the hidden size is 0.
    ControlAs<QCheckBox>(page(), IDC_CHECK_HIDDEN)->setChecked(tick);
    Click(page(), IDC_BTN_FORMAT);
    QCOMPARE(fake_.changes.size(), std::size_t{1});
    const ModeChange& c = fake_.changes.front();
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE((QList<int>{int(c.pub), int(c.security), int(c.cdrom), int(c.hidden)}), sent);
    QCOMPARE(c.mode, 4);
    QCOMPARE(c.letter, 'D');
    // The handle has to be the page's own, as the progress messages are posted to it.
    QCOMPARE(c.window, format_page().GetSafeHwnd());
}

void FormatPageTest::format_result_texts_data() {
    // The rows use the numbers rather than the named codes, so renumbering a code without adapting
    // the page makes a row fail.
    QTest::addColumn<unsigned>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0u << "Partition fail";
    QTest::newRow("1") << 1u << "Partition success, Please re-plug device!!";
    QTest::newRow("16") << 16u << " The Mode Not Support, please choose again";
    QTest::newRow("17") << 17u << " The Disk can't open, please choose Disk again";
    QTest::newRow("18") << 18u << " The Reserve Area over size, please resize again";
    QTest::newRow("19") << 19u << " The Disk Write Protect, please un-writeprotect and try again";
    // Code 20 has a text of its own when re-formatting, but here it falls through to the general
    // failure.
    QTest::newRow("an unknown code is a failure") << 20u << "Partition fail";
}

void FormatPageTest::format_result_texts() {
    QFETCH(unsigned, result);
    QFETCH(QString, text);
    fake_.set_result = result;
    fake_.Install();
    Open();
    Click(page(), IDC_BTN_FORMAT);
    // Comparing the whole list also proves that exactly one box was shown.
    QCOMPARE(bench_->Texts(), QStringList{text});
    QCOMPARE(bench_->boxes.front().caption, QCoreApplication::applicationName());
}

void FormatPageTest::format_without_a_layout_does_nothing() {
    // Mode 6 leaves the layout list without a selection, the state in which Format must neither
    // call the operation nor show a box.
    fake_.mode = 6;
    fake_.Install();
    Open();
    Click(page(), IDC_BTN_FORMAT);
    QVERIFY(fake_.changes.empty());
    QVERIFY(bench_->boxes.empty());
}

void FormatPageTest::format_bar_follows_posted_progress() {
    fake_.Install();
    Open();
    // Moved off zero first, so the first reading of 0 shows that the bar was really set back.
    Bar(IDC_PROGRESS_FORMAT)->setValue(3);
    Click(page(), IDC_BTN_FORMAT);
    QCOMPARE(fake_.format_bar, (std::vector<int>{0, 5, 7, 10}));
    // The range ends at 10, the last position the mode change posts, so a finished run fills the
    // bar.
    QCOMPARE(Bar(IDC_PROGRESS_FORMAT)->maximum(), 10);
}

void FormatPageTest::progress_moves_the_last_started_bar_data() {
    QTest::addColumn<QString>("started");  // buttons pressed before the message
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("formatBar");
    QTest::addColumn<int>("isoBar");

    // Update ISO with no drive chosen only sets the ISO bar to 0 and takes the messages.
    QTest::newRow("before any operation: neither") << "" << 4 << 0 << 0;
    // In the steps, 1020 presses Update ISO and 1029 presses Format. The button pressed last
    // decides which bar takes the messages.
    QTest::newRow("after Update ISO: the ISO bar") << "1020" << 40 << 0 << 40;
    // Messages don't say which operation sent them, so a position that arrives after Format was
    // pressed moves the format bar even if an ISO update posted it.
    QTest::newRow("a late ISO message after Format: the format bar") << "1020 1029" << 6 << 6 << 0;
    // QProgressBar ignores a value outside its range, so 250 has to be limited to 10 first; passed
    // on as it is, it would leave the bar at 0.
    QTest::newRow("beyond the range: the bar's end") << "1029" << 250 << 10 << 0;
}

void FormatPageTest::progress_moves_the_last_started_bar() {
    QFETCH(QString, started);
    QFETCH(int, position);
    fake_.set_result = WQX_RESULT_FAIL;
    fake_.Install();
    Open();
    // Cleared after Open(), so that 1020 starts no update whose own messages could disturb the one
    // posted below.
    g_cDiskLetter = 0;
    RunSteps(page(), started);
    Bar(IDC_PROGRESS_FORMAT)->setValue(0);
    QVERIFY(bench_->host().messages().post(format_page().GetSafeHwnd(), WM_TASK_PROGRESS,
                                           static_cast<std::uintptr_t>(position), 0));
    // Delivers the queued message at once, so the bars can be read without waiting.
    QCoreApplication::sendPostedEvents();
    QTEST(Bar(IDC_PROGRESS_FORMAT)->value(), "formatBar");
    QTEST(Bar(IDC_PROGRESS_ISO)->value(), "isoBar");
}

void FormatPageTest::reformat_data() {
    QTest::addColumn<QString>("choose");  // the partition list's text, typed or chosen
    QTest::addColumn<bool>("typed");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("region");  // -1: not called
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");

    const QString rf = QStringLiteral("Re-Format");
    // A marker in the table for the application name, which reformat() looks up when it compares
    // the caption.
    const QString app = QStringLiteral("<app>");
    QTest::newRow("nothing chosen") << "" << false << 1 << -1 << "Please choose a partition to re-format" << app;
    // "Public" is only the start of an entry, and a partial match must not pick a region.
    QTest::newRow("typed text of no entry")
        << "Public" << true << 1 << -1 << "Please choose a partition to re-format" << app;
    // Typed text that equals an entry counts as choosing it. The list order gives the region: 0
    // for Independant-Lun, 1 for Public Disk, 2 for Security Disk.
    QTest::newRow("typed text of an entry")
        << "Security Disk" << true << 1 << 2 << "Re-Format success, please re-plug device" << rf;
    QTest::newRow("independent LUN") << "Independant-Lun" << false << 1 << 0
                                     << "Re-Format success, please re-plug device" << rf;
    QTest::newRow("write-protected") << "Public Disk" << false << 19 << 1
                                     << "Device is Write-Protect, please un-lock first" << rf;
    QTest::newRow("region not present") << "Public Disk" << false << 20 << 1
                                        << "This Deice not support your selection, please select another one" << rf;
    // Code 17 has its own text after Format, but here it shares the general failure text with 0.
    QTest::newRow("not opened") << "Public Disk" << false << 17 << 1 << "Re-Format Fail" << rf;
    QTest::newRow("failed") << "Public Disk" << false << 0 << 1 << "Re-Format Fail" << rf;
}

void FormatPageTest::reformat() {
    QFETCH(QString, choose);
    QFETCH(bool, typed);
    QFETCH(int, result);
    QFETCH(int, region);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    fake_.reformat_result = result;
    fake_.Install();
    Open();
    if (typed) {
        SetText(page(), IDC_COMBO_PARTITION, choose);
    } else if (!choose.isEmpty()) {
        // The spelling must match the list exactly, since findText() returns -1 for a text it
        // doesn't find and nothing would be selected.
        Combo(IDC_COMBO_PARTITION)->setCurrentIndex(Combo(IDC_COMBO_PARTITION)->findText(choose));
    }
    Click(page(), IDC_BTN_REFORMAT);
    QCOMPARE(bench_->Texts(), QStringList{text});
    QCOMPARE(bench_->boxes.front().caption, caption == u"<app>" ? QCoreApplication::applicationName() : caption);
    if (region < 0) {
        QVERIFY(fake_.reformats.empty());
    } else {
        // One call with the device's drive letter and the region; a second call would make the
        // lists differ.
        QCOMPARE(fake_.reformats, (std::vector<std::pair<char, int>>{{'D', region}}));
    }
}

void FormatPageTest::browse_data() {
    QTest::addColumn<QString>("answer");  // empty: cancelled
    QTest::addColumn<QString>("field");
    QTest::newRow("chosen") << "/images/disc.iso"
                            << "/images/disc.iso";
    QTest::newRow("cancelled") << ""
                               << "before";
}

void FormatPageTest::browse() {
    QFETCH(QString, answer);
    QFETCH(QString, field);
    // Left unset for the cancelled row, which the bench treats as a dialog closed without a
    // choice.
    if (!answer.isEmpty()) bench_->open_file_answer = answer;
    Open();
    SetText(page(), IDC_EDIT_ISO_PATH, QStringLiteral("before"));
    Click(page(), IDC_BTN_BROWSE);
    QCOMPARE(bench_->open_file_requests.size(), std::size_t{1});
    // The filter is in the MFC form: pairs of text and pattern separated by bars, with two bars at
    // the end.
    QCOMPARE(bench_->open_file_requests.front().filter, QStringLiteral("ISO Files (*.ISO)|*.ISO|All Files(*.*)|*.*||"));
    // The dialog starts without a name even though the field already holds "before".
    QVERIFY(bench_->open_file_requests.front().initial_name.isEmpty());
    QCOMPARE(TextOf(page(), IDC_EDIT_ISO_PATH), field);
}

// ---- the image update on a bench ------------------------------------------------

void FormatPageTest::iso_update_on_a_cdrom_unit() {
    // Mode-B: a CD-ROM unit of 2 MiB on D, the public disk on E.
    bench_->AddDevice(wqx::test::Layout(2, 0, 64 * kMb - 4096));
    // 300 * 1024 + 100 is 307300 bytes, or 600 sectors of 512 and 100 bytes more, so the update
    // also has to handle an incomplete last sector. It fits well within the 2 MiB unit.
    const std::vector<std::uint8_t> image = wqx::test::RandomBytes(300 * 1024 + 100, 3);
    const auto path = bench_->TempFile("disc.iso", image);
    window_ = std::make_unique<ConsoleWindow>();
    window_->PressTab(CPageTabCtrl::kFormatPageIndex);
    std::vector<int> iso_bar;
    QObject::connect(Bar(IDC_PROGRESS_ISO), &QProgressBar::valueChanged, [&](int v) { iso_bar.push_back(v); });
    // valueChanged is emitted only when the value differs. Starting at 55 makes the reset to 0
    // show up in the record, and the 55 itself is dropped on the next line.
    Bar(IDC_PROGRESS_ISO)->setValue(55);
    iso_bar.clear();

    SetText(page(), IDC_EDIT_ISO_PATH, QString::fromStdString(path.string()));
    Click(page(), IDC_BTN_UPDATE_ISO);
    // The update runs on a worker, so the check keeps the event loop going until the result box
    // has been recorded.
    QTRY_COMPARE(bench_->Texts(), QStringList{"Update ISO success, please re-plug device"});
    QTRY_COMPARE(Bar(IDC_PROGRESS_ISO)->value(), 100);
    QCOMPARE(format_page().Target(), int(CFormatPage::kIsoBar));
    // 0 at the start, rising with the pieces, then 0 and 100 after the outcome.
    QVERIFY(iso_bar.size() >= 4);
    QCOMPARE(iso_bar.front(), 0);
    // The last two entries are left out because the bar drops back to 0 before it jumps to 100.
    // The size check above keeps end() - 2 within the vector.
    QVERIFY(std::is_sorted(iso_bar.begin(), iso_bar.end() - 2));
    // Proves there was progress between start and end: for 0, 40, 80, 0, 100 the middle entry is
    // 80.
    QVERIFY(iso_bar[iso_bar.size() / 2] > 0);
    QCOMPARE(std::vector<int>(iso_bar.end() - 2, iso_bar.end()), (std::vector<int>{0, 100}));

    const auto exported = bench_->TempFile("unit.img", {});
    bench_->bench().export_unit('D', exported);
    std::ifstream unit(exported, std::ios::binary);
    // Only as many bytes as the image has are compared, because the exported unit is larger. A
    // short read would leave zeros in the buffer and fail the comparison.
    std::vector<char> head(image.size());
    unit.read(head.data(), static_cast<std::streamsize>(head.size()));
    QVERIFY(std::equal(image.begin(), image.end(), reinterpret_cast<const std::uint8_t*>(head.data())));
}

void FormatPageTest::iso_update_messages_data() {
    QTest::addColumn<char>("letter");
    QTest::addColumn<bool>("file");
    QTest::addColumn<QStringList>("texts");
    // A failed update ends with its bar empty, not full.
    QTest::newRow("a missing file") << 'D' << false << QStringList{"Update ISO Fail, Please try again"};
    // Differs from a missing file in that no box appears at all; the bar is still set back to 0.
    QTest::newRow("a drive that is no unit: ignored") << 'Q' << true << QStringList{};
    QTest::newRow("no drive: nothing happens") << '\0' << true << QStringList{};
}

void FormatPageTest::iso_update_messages() {
    QFETCH(char, letter);
    QFETCH(bool, file);
    QFETCH(QStringList, texts);
    bench_->AddDevice(wqx::test::Layout(2, 0, 64 * kMb - 4096));
    const auto path =
        file ? bench_->TempFile("disc.iso", std::vector<std::uint8_t>(4096, 1)) : bench_->dir() / "no-such.iso";
    // The device with the CD-ROM unit has been added above, so Open() must not add another.
    Open(false);
    Bar(IDC_PROGRESS_ISO)->setValue(70);
    // Set after Open(), so that nothing done while the window is built can replace the letter
    // under test.
    g_cDiskLetter = letter;
    SetText(page(), IDC_EDIT_ISO_PATH, QString::fromStdString(path.string()));
    Click(page(), IDC_BTN_UPDATE_ISO);
    // Pressing the button takes the bar from 70 to 0, even when there is no drive to update.
    QCOMPARE(Bar(IDC_PROGRESS_ISO)->value(), 0);
    // The order matters: once the workers have ended, whatever they posted is in the queue, and
    // the next line delivers it. The other way round, a late result could be missed.
    wqx::cdrom::WaitForIsoWorkers();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(bench_->Texts(), texts);
    QCOMPARE(Bar(IDC_PROGRESS_ISO)->value(), 0);
}

// ---- the partition operations on a bench ----------------------------------------

void FormatPageTest::bench_refresh_shows_mode_c() {
    // The second argument, the hidden size, is 0, which is why the tick is expected to be off
    // below.
    bench_->AddDevice(wqx::test::Layout(3, 0, 16 * kMb, 20 * kMb));
    window_ = std::make_unique<ConsoleWindow>();
    window_->PressTab(CPageTabCtrl::kFormatPageIndex);
    QCOMPARE(Combo(IDC_COMBO_MODE)->currentText(), QStringLiteral("Mode-C : Public + Public/Security      (2-Luns)"));
    QCOMPARE(TextOf(page(), IDC_EDIT_TOTAL_MB), QStringLiteral("64.00"));
    QCOMPARE(TextOf(page(), IDC_EDIT_SECURITY_MB), QStringLiteral("20.00"));
    QVERIFY(!ControlAs<QCheckBox>(page(), IDC_CHECK_HIDDEN)->isChecked());
}

void FormatPageTest::bench_format_into_mode_d() {
    Open();
    std::vector<int> format_bar;
    QObject::connect(Bar(IDC_PROGRESS_FORMAT), &QProgressBar::valueChanged, [&](int v) { format_bar.push_back(v); });
    // Off zero, so that the reset to 0 emits valueChanged and becomes the first recorded entry.
    Bar(IDC_PROGRESS_FORMAT)->setValue(2);
    format_bar.clear();
    Combo(IDC_COMBO_MODE)->setCurrentIndex(4);
    RunSteps(page(), "1028=20 1006=16 1007=8");
    Click(page(), IDC_BTN_FORMAT);
    QCOMPARE(bench_->Texts(), QStringList{"Partition success, Please re-plug device!!"});
    QCOMPARE(format_bar, (std::vector<int>{0, 5, 7, 10}));

    const wqx::sim::BenchDevice device = bench_->bench().devices().front();
    // A new layout takes effect for the user after re-plugging, as the success text says, so the
    // page is checked once the device has come back.
    bench_->bench().replug(device.id);
    QTRY_COMPARE(Combo(IDC_COMBO_MODE)->currentIndex(), 4);
}

void FormatPageTest::bench_reformat_public_disk() {
    Open();
    // The device has no security part, so this choice has to be turned down with the text for a
    // region that isn't present.
    Combo(IDC_COMBO_PARTITION)->setCurrentIndex(Combo(IDC_COMBO_PARTITION)->findText("Security Disk"));
    Click(page(), IDC_BTN_REFORMAT);
    QCOMPARE(bench_->Texts(), QStringList{"This Deice not support your selection, please select another one"});
    // Emptied so that the next comparison sees only the box of the second attempt.
    bench_->boxes.clear();
    Combo(IDC_COMBO_PARTITION)->setCurrentIndex(Combo(IDC_COMBO_PARTITION)->findText("Independant-Lun"));
    Click(page(), IDC_BTN_REFORMAT);
    QCOMPARE(bench_->Texts(), QStringList{"Re-Format success, please re-plug device"});
}

QTEST_MAIN(FormatPageTest)
#include "format_page_test.moc"
