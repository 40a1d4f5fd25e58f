// The legacy plug-and-play registry walk: which keys name the controller's units, how
// they are put together per device, and the letter lookup.
#include <algorithm>

#include "access/hwkey_match.h"
#include "access_legacy/legacy_fixture.h"

namespace wqx::test {
namespace {

using access::FindDiskLetter;
using access::HardwareKeyMatches;
using access::kNoLetter;
using access::SameDeviceKey;

// The hardware-key form of the bench's units, and a Windows Me key of one device.
std::string BenchKey(unsigned device, unsigned lun) {
    // Device 1 with LUN 0 gives a key ending in WQXMB0001&00: four hexadecimal digits for the
    // device, two decimal ones for the LUN. That is 40 characters, well inside the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "SCSI\\WQX_____USB_FLASH_DISK\\WQXMB%04X&%02u", device, lun);
    return text;
}
// For "DISK", "2F3A" and 0 the key ends in USBSTOR&DISK&7&2F3A&0. The instance is the
// second-to-last segment, the part by which units of one device are recognised.
std::string MeKey(const char* kind, const char* instance, unsigned lun) {
    return std::string("SCSI\\GENERIC_USB_FLASH\\USBSTOR&") + kind + "&7&" + instance + "&" + std::to_string(lun);
}

using HardwareKeyTest = LegacyTest;

TEST_F(HardwareKeyTest, WhichKeysNameTheControllersUnits) {
    const struct {
        std::string key;
        // Chooses between two separate rules. Without it the tag WQXMB must follow the second
        // backslash; with it the key must start with SCSI and have USBSTOR& plus DISK or CDROM in
        // that place. A key of one form does not match under the other rule.
        bool windows_me;
        bool matches;
    } cases[] = {
        {BenchKey(1, 0), false, true},
        {"SCSI\\WQX_____USB_FLASH_DISK\\ABCMB0001&00", false, false},
        {"SCSI\\WQXMB_FLASH\\0001&00", false, false},  // the tag belongs after the second backslash
        {"WQXMB0001&00", false, false},
        {MeKey("DISK", "2F3A", 0), false, false},
        {MeKey("DISK", "2F3A", 0), true, true},
        {MeKey("CDROM", "2F3A", 1), true, true},
        {"USB\\GENERIC_USB_FLASH\\USBSTOR&DISK&7&2F3A&0", true, false},
        {"SCSI\\GENERIC_USB_FLASH\\USBSTOR&TAPE&7&2F3A&0", true, false},
        {BenchKey(1, 0), true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HardwareKeyMatches(c.key, c.windows_me), c.matches) << c.key << (c.windows_me ? " (Me)" : "");
}

TEST_F(HardwareKeyTest, WindowsMeTellsTheDebuggerAboutEveryKey) {
    clear_debug();
    EXPECT_TRUE(HardwareKeyMatches(MeKey("DISK", "2F3A", 0), true));
    // A matching key produces this marker alone, without any part of the key.
    EXPECT_EQ(debug(), "***FindIt***");
    clear_debug();
    EXPECT_FALSE(HardwareKeyMatches("ROOT\\PCI\\VEN_8086&DEV_7110&SUBSYS", true));
    // For a key that does not match, the output is its first four characters, twenty spaces and
    // the twelve characters after the second backslash.
    EXPECT_EQ(debug(), "ROOT" + std::string(20, ' ') + "VEN_8086&DEV");
    clear_debug();
    EXPECT_FALSE(HardwareKeyMatches("ROOT\\PCI\\VEN_8086&DEV_7110&SUBSYS", false));
    EXPECT_EQ(debug(), "");
}

TEST(HardwareKeySplit, TheSecondToLastSegment) {
    const struct {
        const char* key;
        // The position is that of the '&' in front of the segment, and the length counts from
        // there to the last '&'. In "A&BC&D" the separators are at 1 and 4, giving 4 - 1 - 1 = 2.
        // In "X&Y&&Z" the one at 3 touches the last one at 4 and is passed over, so the split is
        // again at 1 and the two characters are "Y&".
        std::optional<std::size_t> at;
        std::size_t length;
    } cases[] = {
        {"A&BC&D", 1, 2},           {"X&Y&&Z", 1, 2},  // the '&' right before the last one has nothing between them
        {"A&&B", std::nullopt, 0},  {"&AB&C", std::nullopt, 0},  // a key's first character is never a split
        {"ABC&D", std::nullopt, 0}, {"", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto split = access::FindKeySplit(c.key);
        ASSERT_EQ(split.has_value(), c.at.has_value()) << c.key;
        // Both sides agree that there is no split, so there is no position to compare.
        if (!split) continue;
        EXPECT_EQ(split->at, *c.at) << c.key;
        EXPECT_EQ(split->length, c.length) << c.key;
    }
}

TEST(HardwareKeySplit, UnitsOfOneDevice) {
    const struct {
        std::string key, first;
        bool windows_me;
        bool same;
    } cases[] = {
        {BenchKey(1, 1), BenchKey(1, 0), false, true},
        {BenchKey(2, 0), BenchKey(1, 0), false, false},
        {MeKey("CDROM", "2F3A", 1), MeKey("DISK", "2F3A", 0), true, true},
        {MeKey("CDROM", "9B01", 1), MeKey("DISK", "2F3A", 0), true, false},
        // Without two separated '&' a key has no instance text: a device of its own.
        {"SCSI\\GENERIC\\USBSTOR&DISK", "SCSI\\GENERIC\\USBSTOR&DISK", true, false},
    };
    // Bench keys of one device differ after the last '&'. Windows Me keys may also differ in their
    // kind: CDROM and DISK with 2F3A belong together, 9B01 does not. A key without an instance is
    // not even the same device as itself.
    for (const auto& c : cases) EXPECT_EQ(SameDeviceKey(c.key, c.first, c.windows_me), c.same) << c.key;
}

TEST_F(LegacyTest, BuildsOneNodePerDeviceFromTheBenchsKeys) {
    const BenchDevice both = add_cdrom_device();  // CD-ROM on LUN 0, disk on LUN 1
    const BenchDevice single = add(Model::M4190);
    ASSERT_EQ(both.letters.size(), 2u);
    // The fixture lists the letters by LUN, so the CD-ROM comes first here, while the registry
    // walk meets the disk first.
    const char cd = both.letters[0].letter, disk = both.letters[1].letter;

    const Built b = build();
    // The result counts matching units, not devices: two units of the first device and one of the
    // second make 3 keys in 2 nodes.
    EXPECT_EQ(b.keys, 3);
    ASSERT_EQ(b.nodes.size(), 2u);
    const auto& n = b.nodes[0];
    // The index says which slot of letter and lun belongs to the disk, and cdromIndex does the
    // same for the CD-ROM. Slot 1 is the unit met first; an index of 0, as in the second node
    // below, means the device has no such unit.
    EXPECT_EQ(n.diskIndex, 1);
    EXPECT_EQ(n.cdromIndex, 2);
    EXPECT_EQ(n.letter[1], disk);
    EXPECT_EQ(n.lun[1], 1u);
    EXPECT_EQ(n.letter[2], cd);
    EXPECT_EQ(n.lun[2], 0u);
    EXPECT_EQ(n.key1.substr(n.key1.size() - 3), "&01") << "the disk unit is met first";
    EXPECT_EQ(n.key2.substr(n.key2.size() - 3), "&00");
    const auto& m = b.nodes[1];
    EXPECT_EQ(m.diskIndex, 1);
    EXPECT_EQ(m.cdromIndex, 0);
    EXPECT_EQ(m.letter[1], single.letters[0].letter);
    EXPECT_TRUE(m.key2.empty());
}

TEST_F(LegacyTest, WindowsMePutsTheDiskAndCdromKeysOfADeviceInOneNode) {
    windows_me();
    FakeRegistry& r = overlay().fake_registry();
    r.add({MeKey("DISK", "2F3A", 0), "DiskDrive", "E", "0", "0"});
    // A foreign key between two units of one device: it must be neither counted nor allowed to
    // split their node.
    r.add({"ROOT\\PCI\\VEN_8086&DEV_7110", "System", "", "", ""});
    r.add({MeKey("CDROM", "2F3A", 1), "CDROM", "F", "1", "0"});
    // The last two values are the LUN and the target, "0" and "2" here, which the checks below
    // read back as numbers. The other instance text makes this a device of its own.
    r.add({MeKey("DISK", "9B01", 0), "DiskDrive", "G", "0", "2"});
    clear_debug();

    const Built b = build();
    EXPECT_EQ(b.keys, 3);
    ASSERT_EQ(b.nodes.size(), 2u);
    EXPECT_EQ(b.nodes[0].letter[1], 'E');
    EXPECT_EQ(b.nodes[0].letter[2], 'F');
    EXPECT_EQ(b.nodes[0].lun[2], 1u);
    EXPECT_EQ(b.nodes[1].letter[1], 'G');
    EXPECT_EQ(b.nodes[1].target[1], 2u);
    EXPECT_NE(debug().find("***FindIt***"), std::string::npos);
    EXPECT_NE(debug().find("ROOT" + std::string(20, ' ') + "VEN_8086&DEV"), std::string::npos);
}

TEST_F(LegacyTest, ARegistryFailureEndsTheWalkAndKeepsTheCompletedNodes) {
    const struct {
        const char* name;
        // The names in a unit's last list are the registry values it lacks, which is how each case
        // makes a read fail at a chosen point.
        std::vector<FakeRegistry::Unit> units;
        std::size_t nodes;
    } cases[] = {
        {"a new device's unit lacks its LUN",
         {{BenchKey(1, 0), "DiskDrive", "D"}, {BenchKey(2, 0), "DiskDrive", "E", "0", "0", {"SCSILUN"}}},
         1},
        {"a device's second unit lacks its target",
         {{BenchKey(1, 0), "DiskDrive", "D"}, {BenchKey(1, 1), "CDROM", "E", "1", "0", {"SCSITargetID"}}},
         1},
        {"the first unit lacks its class", {{BenchKey(1, 0), "DiskDrive", "D", "0", "0", {"Class"}}}, 0},
        {"a hardware key too long for its buffer",
         {{BenchKey(1, 0), "DiskDrive", "D"}, {"SCSI\\WQX\\WQXMB" + std::string(250, 'A') + "&00"}},
         1},
    };
    for (const auto& c : cases) {
        // A fresh host for each case, so units added by the previous one do not take part.
        restart(OsFamily::Legacy);
        for (const auto& u : c.units) overlay().fake_registry().add(u);
        const Built b = build();
        // A failure turns the key count into 0 even when nodes were built, so the count alone does
        // not tell whether the list is empty. A second unit that fails leaves its device's node in
        // place, as the case with the missing target shows.
        EXPECT_EQ(b.keys, 0) << c.name;
        EXPECT_EQ(b.nodes.size(), c.nodes) << c.name;
    }
}

TEST_F(LegacyTest, FindDiskLetterCountsTheMatchingKeysInRegistryOrder) {
    const BenchDevice both = add_cdrom_device();
    const BenchDevice single = add(Model::M4190);
    const struct {
        int index;
        int found;
        char letter;
    } cases[] = {
        {0, 1, both.letters[1].letter},  // the disk unit's key comes first
        {1, 1, both.letters[0].letter}, {2, 1, single.letters[0].letter}, {3, 0, kNoLetter}, {-1, 0, kNoLetter},
    };
    for (const auto& c : cases) {
        // Preset to a letter no case expects, so that kNoLetter after a failure must have been
        // written by the call.
        char letter = 'Q';
        // The index runs over matching units across devices: 0 and 1 are the two units of the
        // first device, 2 is the second device. 3 lies past the end and -1 before the start, and
        // both fail.
        EXPECT_EQ(FindDiskLetter(letter, c.index), c.found) << c.index;
        EXPECT_EQ(letter, c.letter) << c.index;
    }
}

TEST_F(LegacyTest, FindDiskLetterFailsWhenTheUnitsKeyCannotBeRead) {
    FakeRegistry& r = overlay().fake_registry();
    // The key itself matches and is number 0; what fails is reading its drive letter.
    r.add({BenchKey(1, 0), "DiskDrive", "D", "0", "0", {"CurrentDriveLetterAssignment"}});
    char letter = 'Q';
    EXPECT_EQ(FindDiskLetter(letter, 0), 0);
    EXPECT_EQ(letter, kNoLetter);
}

TEST_F(LegacyTest, ReleaseTellsTheDebuggerAboutEveryNode) {
    const BenchDevice both = add_cdrom_device();
    add(Model::M4190);
    auto head = std::make_unique<access::HWKEYNode>();
    ASSERT_EQ(access::BuildHWKEYList(*head), 3);
    // Cleared after the build, so the output compared below comes from the release alone.
    clear_debug();
    // Ownership of the list passes to the call, so head is empty afterwards and must not be used.
    access::ReleaseHWKEYList(std::move(head));
    const std::string out = debug();
    const std::string first =
        std::string(" CDROMExist[") + both.letters[0].letter + "] , RemoveExist[" + both.letters[1].letter + "]";
    EXPECT_EQ(out.find("Releaseing now..." + first), 0u) << out;
    // The second device has no CD-ROM letter: its line ends there.
    EXPECT_EQ(out.substr(out.size() - 29), "Releaseing now... CDROMExist[") << out;
    // The missing letter must not end up in the output as a zero character.
    EXPECT_EQ(out.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace wqx::test
