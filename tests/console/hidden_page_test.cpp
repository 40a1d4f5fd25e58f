// The Hidden R/W page on a bench whose device has a reserved area of 64 sectors:
// reads into the byte editor, writes from it, and the length rules.
#include <QtTest>

#include <memory>
#include <vector>

#include "console_bench.h"
#include "disk_letter.h"
#include "hex_edit.h"
#include "resource.h"
#include "wqx/reserved.h"

using namespace wqx::console;
using namespace wqx::console::test;

namespace {

// Valid sectors are 0 to 63, in all 64 * 512 = 32768 bytes. The rows at 63 and 64 test both sides
// of that end.
constexpr std::uint64_t kReservedSectors = 64;

// Copies the bytes, so the result stays valid after a temporary vector is gone, and gives both
// sides of a comparison the type the editor returns.
QByteArray Sectors(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// Each row starts with a fresh device whose reserved area holds a known pattern. Reads are checked
// against that pattern, and writes against what the device then stores.
class HiddenPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void starts_with_512_zero_bytes_in_32_rows();
    void read_data();
    void read();
    void write_data();
    void write();

private:
    QWidget& page() { return window_->page(1); }
    CHexEdit& editor() { return *ControlAs<CHexEdit>(page(), IDC_HEX_EDIT); }
    // Fetches the sectors through the bench rather than the page, so a write is not checked with
    // the page's own read.
    std::vector<std::uint8_t> Stored(std::uint64_t lba, std::uint64_t count) {
        return wqx::test::StoredReservedSectors(bench_->bench(), device_.id, lba, count);
    }
    // Counts the reserved-area commands in the device's trace by their first byte, 0xD3 or 0xD4.
    // Entries without command bytes are skipped before that byte is read.
    int ReservedCommands() {
        int n = 0;
        for (const auto& e : bench_->bench().controller(device_.id).trace())
            if (!e.cdb.empty() && (e.cdb[0] == 0xD3 || e.cdb[0] == 0xD4)) ++n;
        return n;
    }

    std::unique_ptr<ConsoleBench> bench_;
    std::unique_ptr<ConsoleWindow> window_;
    wqx::sim::BenchDevice device_;
    std::vector<std::uint8_t> pattern_;  // the reserved area's bytes at the start
};

void HiddenPageTest::init() {
    bench_ = std::make_unique<ConsoleBench>();
    device_ = bench_->AddDevice(wqx::test::Layout(0, kReservedSectors));
    pattern_ = wqx::test::RandomBytes(kReservedSectors * WQX_SECTOR_SIZE, 7);
    // The pattern has to be stored before any test runs; a result of 0 means the write failed, and
    // the row stops here.
    QVERIFY(WriteHiddenArea('D', 0, kReservedSectors, pattern_.data()) != 0);
    window_ = std::make_unique<ConsoleWindow>();
    window_->PressTab(1);
    QVERIFY(page().isVisible());
    // Has to come after the pattern is written. Otherwise the setup's own commands would be
    // counted, and the refused reads would seem to have reached the device.
    bench_->bench().controller(device_.id).clear_trace();
}

void HiddenPageTest::cleanup() {
    window_.reset();
    bench_.reset();
}

void HiddenPageTest::starts_with_512_zero_bytes_in_32_rows() {
    QCOMPARE(editor().Bytes(), QByteArray(512, '\0'));
    // 512 bytes in 32 rows make 16 bytes a row, so the whole sector fits on one page with no
    // partial row.
    QTRY_COMPARE(editor().LinesPerPage(), 32);  // laid out at its first paint
    QVERIFY(!editor().PartialPage());
    QCOMPARE(editor().Current(), 0);
    QCOMPARE(editor().CaretMode(), int(CHexEdit::kHighNibble));
}

void HiddenPageTest::read_data() {
    QTest::addColumn<QString>("lba");
    QTest::addColumn<QString>("length");
    QTest::addColumn<bool>("drive");
    QTest::addColumn<QString>("message");  // empty: none
    QTest::addColumn<int>("fromSector");   // the editor then holds the sectors from here; -1: unchanged
    QTest::addColumn<int>("sectors");
    QTest::addColumn<bool>("sent");  // a reserved-area command went to the device

    QTest::newRow("one sector; an empty sector field is 0") << ""
                                                            << "1" << true << "" << 0 << 1 << true;
    QTest::newRow("two sectors from 3") << " 3"
                                        << "2" << true << "" << 3 << 2 << true;
    // Numbers are read from the start of the text: "+10" is 10 and "3 sectors" is 3, so the editor
    // receives sectors 10 to 12.
    QTest::newRow("a count with trailing text") << "+10"
                                                << "3 sectors" << true << "" << 10 << 3 << true;
    QTest::newRow("the last sector") << "63"
                                     << "1" << true << "" << 63 << 1 << true;
    // Empty, zero, negative and non-numeric lengths all end in the same text, and nothing is sent.
    for (const char* length : {"", "0", "-2", "many"})
        QTest::newRow(qPrintable(QStringLiteral("length \"%1\"").arg(length)))
            << "0" << length << true << "Please input a Length for Read" << -1 << 0 << false;
    // Refused whole before anything is sent: the area ends at sector 63.
    QTest::newRow("beyond the area") << "63"
                                     << "2" << true << "Read Reserve Area Fail" << -1 << 0 << false;
    QTest::newRow("no drive") << "0"
                              << "1" << false << "Read Reserve Area Fail" << -1 << 0 << false;
    // 999999999 sectors of 512 bytes would be nearly 512 GB, far beyond a 32-bit size. It gets its
    // own text instead of the general read failure.
    QTest::newRow("a count too large for one buffer")
        << "0"
        << "999999999" << true << "The Length is too large, please input a smaller Length" << -1 << 0 << false;
}

void HiddenPageTest::read() {
    QFETCH(QString, lba);
    QFETCH(QString, length);
    QFETCH(bool, drive);
    QFETCH(QString, message);
    QFETCH(int, fromSector);
    QFETCH(int, sectors);
    QFETCH(bool, sent);
    // Cleared only now, because init() needed the drive for writing the pattern.
    if (!drive) g_cDiskLetter = 0;
    const QByteArray before = editor().Bytes();
    SetText(page(), IDC_EDIT_LBA, lba);
    SetText(page(), IDC_EDIT_LENGTH, length);
    Click(page(), IDC_BTN_READ);
    QCOMPARE(bench_->Texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (fromSector < 0) {
        QCOMPARE(editor().Bytes(), before);
    } else {
        // Turns the sector into a byte offset: sector 3 starts at 3 * 512 = 1536, and two sectors
        // end at 2560.
        const auto first = pattern_.begin() + fromSector * WQX_SECTOR_SIZE;
        QCOMPARE(editor().Bytes(), Sectors({first, first + sectors * WQX_SECTOR_SIZE}));
        // A successful read also puts the caret back on the first byte.
        QCOMPARE(editor().Current(), 0);
    }
    // Separates requests refused by the checks from those that went to the device, which the
    // message text alone can't show.
    QCOMPARE(ReservedCommands() > 0, sent);
}

void HiddenPageTest::write_data() {
    QTest::addColumn<QString>("keys");  // typed into the editor first
    QTest::addColumn<QString>("lba");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("written");  // the sectors afterwards from `lba`; empty: unchanged
    QTest::addColumn<int>("editorLength");

    // Typing "ab" fills the high and then the low half of byte 0, giving 0xAB, while the other 511
    // bytes stay zero.
    QByteArray edited(512, '\0');
    edited[0] = '\xAB';
    QTest::newRow("one edited sector") << "ab"
                                       << "5"
                                       << "1"
                                       << "" << edited << 512;
    // The editor holds 512 bytes but 1024 are asked for. The rest is filled with zeros, and the
    // editor itself grows to 1024.
    QTest::newRow("two sectors from 512 bytes: zeros follow") << "ab"
                                                              << "5"
                                                              << "2"
                                                              << "" << edited + QByteArray(512, '\0') << 1024;
    QByteArray inserted(512, '\0');
    inserted[0] = '\x12';
    // Inserting makes the editor longer than a sector. Only the 512 bytes asked for are written,
    // and the editor is cut back to them.
    QTest::newRow("after an insertion only the first sector's bytes") << "I I 12"
                                                                      << "0"
                                                                      << "1"
                                                                      << "" << inserted << 512;
    for (const char* length : {"", "0", "-1"})
        QTest::newRow(qPrintable(QStringLiteral("length \"%1\"").arg(length)))
            << "ab"
            << "5" << length << "Please input a Length for Write" << QByteArray() << 512;
    // Sector 64 is the first one past the area, so the write fails and both the device and the
    // editor keep their contents.
    QTest::newRow("beyond the area") << "ab"
                                     << "64"
                                     << "1"
                                     << "Write Reserve Area Fail" << QByteArray() << 512;
}

void HiddenPageTest::write() {
    QFETCH(QString, keys);
    QFETCH(QString, lba);
    QFETCH(QString, length);
    QFETCH(QString, message);
    QFETCH(QByteArray, written);
    QFETCH(int, editorLength);
    // The key events are meant for the editor, so it takes the focus before typing.
    editor().setFocus();
    for (const QString& key : keys.split(u' ', Qt::SkipEmptyParts)) {
        if (key == u"I") {
            QTest::keyClick(&editor(), Qt::Key_Insert);
        } else {
            QTest::keyClicks(&editor(), key);
        }
    }
    // Taken after typing but before the button is pressed, so a refused write can be shown to keep
    // the edits.
    const QByteArray typed = editor().Bytes();
    SetText(page(), IDC_EDIT_LBA, lba);
    SetText(page(), IDC_EDIT_LENGTH, length);
    Click(page(), IDC_BTN_WRITE);
    QCOMPARE(bench_->Texts(), message.isEmpty() ? QStringList() : QStringList{message});
    const int from = lba.toInt();
    if (written.isEmpty()) {
        QCOMPARE(editor().Bytes(), typed);
        // Compares the whole area, not just the sector named, so a stray write anywhere in it
        // would be noticed.
        QCOMPARE(Sectors(Stored(0, kReservedSectors)), Sectors(pattern_));
    } else {
        // The expected bytes give the number of sectors to fetch: 1024 / 512 = 2.
        QCOMPARE(Sectors(Stored(from, written.size() / 512)), written);
        QCOMPARE(editor().Bytes(), written);
    }
    QCOMPARE(editor().Length(), editorLength);
}

QTEST_MAIN(HiddenPageTest)
#include "hidden_page_test.moc"
