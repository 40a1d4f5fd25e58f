// The legacy enumeration: the device table filled from the adapters and the registry.
#include "access/discovery.h"
#include "access_legacy/legacy_fixture.h"

namespace wqx::test {
namespace {

// One expected row of the device table. The position in the vector is the table index, so the rows
// also state the order of the enumeration.
struct Expected {
    int adapter;
    char letter;
    std::uint32_t lun;
    std::uint8_t disk_unit;
};

class EnumerationTest : public LegacyTest {
protected:
    // Runs the enumeration itself, then compares the table row by row. The size is asserted first
    // because a wrong count would make the row comparisons meaningless; that assertion leaves this
    // helper but not the calling test.
    void expect_table(const std::vector<Expected>& expected) {
        ASSERT_EQ(access::EnumerateWQXDisks(), static_cast<int>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const DiskInfo e = access::device_entry(i);
            EXPECT_EQ(e.AdapterId, expected[i].adapter) << "entry " << i;
            EXPECT_EQ(e.DriveLetter, expected[i].letter) << "entry " << i;
            EXPECT_EQ(e.Lun, expected[i].lun) << "entry " << i;
            EXPECT_EQ(e.IsDiskUnit, expected[i].disk_unit) << "entry " << i;
            EXPECT_EQ(e.TargetId, 0) << "entry " << i;
            // The entry keeps a nonzero library handle although the check after the loop finds the
            // library released. The value is therefore no proof of a live load.
            EXPECT_NE(e.hAspiLibrary, 0u) << "entry " << i;
        }
        EXPECT_FALSE(library_loaded()) << "the enumeration keeps its load of the library";
    }
};

TEST_F(EnumerationTest, OneDevice) {
    const BenchDevice d = add(Model::M4190);
    clear_debug();
    expect_table({{0, d.letters[0].letter, 0, 1}});
    EXPECT_EQ(access::state().AspiMode.load(), 1);

    // The debugger texts in the order the enumeration writes them.
    const std::string out = debug();
    // Each search starts where the previous text was found, so a text that appears only earlier in
    // the output fails. Other output between the texts is allowed.
    std::size_t at = 0;
    for (const char* text :
         {"=== Before Parsing Disk Letter ()===", "=== After Parsing Disk Letter ()===", "WQX",
          "=== Before FindDiskLetter ()===", "===  After FindDiskLetter ()===", "=== Before ReleaseHWKEYList ()===",
          "Releaseing now...", "=== After ReleaseHWKEYList ()==="}) {
        const std::size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << " in " << out;
        at = found;
    }
    const auto sent = commands(d);
    // One adapter with one unit costs exactly one command: a SCSI INQUIRY with an allocation
    // length of 0x24, that is 36 bytes.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].via, "aspi");
    EXPECT_TRUE(CdbMatches(sent[0].cdb, "12 00 00 00 24 00")) << CdbText(sent[0].cdb);
}

TEST_F(EnumerationTest, ADiskAndACdromUnitGiveTwoEntriesOfOneAdapter) {
    const BenchDevice d = add_cdrom_device();
    const char cd = d.letters[0].letter, disk = d.letters[1].letter;
    // Both rows carry adapter 0 and differ in LUN. The disk unit at LUN 1 comes before the CD-ROM
    // unit at LUN 0, so rows don't follow LUN order.
    expect_table({{0, disk, 1, 1}, {0, cd, 0, 0}});
}

TEST_F(EnumerationTest, TwoDiskUnitsOfOneDeviceGiveTwoDiskEntries) {
    const BenchDevice d = add_two_unit_device(false);
    // Both units are disks, so they appear in the order of the device's letters. Opening index 1
    // below must therefore yield the second letter with that unit's own LUN.
    expect_table({{0, d.letters[0].letter, d.letters[0].lun, 1}, {0, d.letters[1].letter, d.letters[1].lun, 1}});
    DiskInfo record{};
    ASSERT_EQ(access::OpenWQXDiskByIndex(1, record), 1);
    EXPECT_EQ(record.DriveLetter, d.letters[1].letter);
    EXPECT_EQ(record.Lun, d.letters[1].lun);
    access::CloseWQXDisk(record);
    EXPECT_EQ(access::OpenWQXDiskByIndex(2, record), 0) << "no unit past the table's";
    // After the refused open the record names no drive, so the letter of the unit opened before
    // can't be mistaken for a result.
    EXPECT_EQ(record.DriveLetter, 0);
}

TEST_F(EnumerationTest, SeveralDevicesInAdapterOrder) {
    const BenchDevice first = add(Model::M4190);
    const BenchDevice both = add_cdrom_device();
    const BenchDevice last = add(Model::Older);
    // Adapter numbers follow the order in which the devices were added. Within adapter 1 the disk
    // row still precedes the CD-ROM row, which gives four rows for three adapters.
    expect_table({{0, first.letters[0].letter, 0, 1},
                  {1, both.letters[1].letter, 1, 1},
                  {1, both.letters[0].letter, 0, 0},
                  {2, last.letters[0].letter, 0, 1}});
}

TEST_F(EnumerationTest, AnAdapterWhoseLetterIsInNoNode) {
    add(Model::M4190);
    // The unit's key names its letter but cannot give its target: no node is built.
    overlay().fake_registry().add(
        {"SCSI\\WQX_____USB_FLASH_DISK\\WQXMB0001&00", "DiskDrive", "K", "1", "0", {"SCSITargetID"}});
    // The adapter still gets a row with the letter K from the registry. The key's LUN text is 1
    // but the row says 0, and the disk flag is 0 as well, because those two would have come from
    // the node that was not built.
    expect_table({{0, 'K', 0, 0}});
}

TEST_F(EnumerationTest, TheTableKeepsItsTwentyEntries) {
    // Adds one device more than the table can hold, so the enumeration has to stop at the limit.
    // The last row must then belong to adapter WQX_DEVICE_TABLE_SIZE - 1, and the final adapter
    // gets no row.
    for (int i = 0; i < WQX_DEVICE_TABLE_SIZE + 1; ++i) add(Model::M4190);
    access::state().CurrentDeviceIndex = 0;
    EXPECT_EQ(access::EnumerateWQXDisks(), WQX_DEVICE_TABLE_SIZE);
    const DiskInfo last = access::device_entry(WQX_DEVICE_TABLE_SIZE - 1);
    EXPECT_EQ(last.AdapterId, WQX_DEVICE_TABLE_SIZE - 1);
    EXPECT_FALSE(library_loaded());
}

TEST_F(EnumerationTest, AnAdapterLibraryThatCannotServe) {
    // Each case breaks the library at a different stage, and the number of message boxes tells the
    // stages apart. A library that does not load is silent, a missing support entry is reported
    // once before any adapter is tried, and a missing send entry is reported for each of the two
    // adapters.
    const struct {
        const char* name;
        const char* missing_entry;
        bool library_missing;
        std::size_t boxes;
    } cases[] = {
        {"no library", nullptr, true, 0},
        {"no GetASPI32SupportInfo", "GetASPI32SupportInfo", false, 1},
        {"no SendASPI32Command", "SendASPI32Command", false, 2},  // one per adapter
    };
    for (const auto& c : cases) {
        restart(OsFamily::Legacy);
        add(Model::M4190);
        add(Model::M4190);
        OverlayAspi& aspi = overlay().overlay_aspi();
        aspi.library_missing = c.library_missing;
        if (c.missing_entry != nullptr) aspi.missing_entries.insert(c.missing_entry);
        EXPECT_EQ(access::EnumerateWQXDisks(), 0) << c.name;
        const auto boxes = message_boxes();
        EXPECT_EQ(boxes.size(), c.boxes) << c.name;
        for (const auto& text : boxes) EXPECT_EQ(text, "Call wnaspi32.dll fail") << c.name;
        EXPECT_FALSE(library_loaded()) << c.name;
        // A direct open must fail as well, so the fault can't be passed by skipping the
        // enumeration.
        DiskInfo record{};
        EXPECT_EQ(access::OpenSpecificWQXDisk(record, 'D'), 0) << c.name;
    }
}

}  // namespace
}  // namespace wqx::test
