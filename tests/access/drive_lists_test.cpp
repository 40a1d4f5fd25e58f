// GetSysInfo, the drive lists and the grouping of letters by device.
#include "access/access_fixture.h"
#include "access/discovery.h"
#include "access/drive_lists.h"
#include "wqx/access.h"

namespace wqx::test {
namespace {

// The returned count sets the length, so the list need not write a terminator. The buffer has room
// for one entry per letter of the alphabet, and the count must lie between 0 and 26.
std::string Letters(int (*list)(char*)) {
    char letters[26] = {};
    const int n = list(letters);
    return std::string(letters, static_cast<std::size_t>(n));
}

// The filters passed stay in force after the call, so a later drive list in the same test is
// narrowed by them too.
std::string SysInfo(const char* vendor, const char* product) {
    char letters[26] = {};
    const int n = GetSysInfo(letters, vendor, product);
    return std::string(letters, static_cast<std::size_t>(n));
}

// D: a 4190, E: and F: a 4190 with a CD-ROM unit, G: an older controller.
class DriveListsTest : public AccessTest {
protected:
    // The order of the adds gives out the letters, which the tests then use as literals. The
    // checks stop a test here if the bench assigns others.
    void SetUp() override {
        AccessTest::SetUp();
        disk_ = add(Model::M4190);
        cdrom_ = add_cdrom_device();
        older_ = add(Model::Older);
        ASSERT_EQ(disk_.letters.size(), 1u);
        ASSERT_EQ(cdrom_.letters.size(), 2u);
        ASSERT_EQ(cdrom_.letters[0].letter, 'E');
        ASSERT_EQ(cdrom_.letters[0].type, sim::UnitType::CdRom);
        ASSERT_EQ(older_.letters[0].letter, 'G');
    }

    BenchDevice disk_, cdrom_, older_;
};

TEST_F(DriveListsTest, ListsAndGroups) {
    EXPECT_EQ(SysInfo(nullptr, nullptr), "DEFG");
    EXPECT_EQ(Letters(ListCdromDrives), "E");
    EXPECT_EQ(Letters(ListDiskDrives), "DFG");

    // A device with one letter is its own partner but has no other letter, hence 'D' and 0.
    // Ordinals count devices, not letters: E: and F: share 2, and G:, the fourth letter, is 3. An
    // unknown letter gets the device count, 3, rather than 0, so an ordinal alone does not prove
    // that the letter exists.
    const struct {
        char letter;
        char partner;
        char other;
        int ordinal;
    } cases[] = {{'D', 'D', 0, 1}, {'E', 'F', 'F', 2}, {'F', 'E', 'E', 2}, {'G', 'G', 0, 3}, {'Z', 0, 0, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetPartnerLetter(c.letter), c.partner) << c.letter;
        EXPECT_EQ(GetOtherDriveLetter(c.letter), c.other) << c.letter;
        EXPECT_EQ(GetDeviceOrdinal(c.letter), c.ordinal) << c.letter;
    }
}

// The whole table from one pass says of every letter what the single queries say.
TEST_F(DriveListsTest, DriveEntriesAgreeWithTheSingleQueries) {
    // Zeroed first, because the loop below takes a zero letter as the end of the filled entries.
    // The comparison with "DEFG" after the loop shows that it did not stop early.
    WqxDriveEntry entries[WQX_DEVICE_TABLE_SIZE] = {};
    ASSERT_EQ(GetDriveEntries(entries, WQX_DEVICE_TABLE_SIZE), 4);
    const std::string cdroms = Letters(ListCdromDrives), disks = Letters(ListDiskDrives);
    std::string letters;
    for (const auto& e : entries) {
        if (e.Letter == 0) break;
        letters += e.Letter;
        EXPECT_EQ(e.Partner, GetPartnerLetter(e.Letter)) << e.Letter;
        EXPECT_EQ(e.Ordinal, GetDeviceOrdinal(e.Letter)) << e.Letter;
        EXPECT_EQ(e.IsCdrom, cdroms.find(e.Letter) != std::string::npos ? 1 : 0) << e.Letter;
        EXPECT_EQ(e.IsDisk, disks.find(e.Letter) != std::string::npos ? 1 : 0) << e.Letter;
    }
    EXPECT_EQ(letters, "DEFG");
    EXPECT_EQ(GetDriveEntries(entries, 2), 2) << "no entry beyond the room given";
    EXPECT_EQ(GetDriveEntries(nullptr, 4), 0);
}

TEST_F(DriveListsTest, GetSysInfoSelectsByTheCidTexts) {
    const std::vector<std::uint8_t> cid = stored_cid(disk_);
    const std::string vendor = descriptor_text(cid, 54);
    const std::string product = descriptor_text(cid, 116);
    const std::string older_vendor = descriptor_text(stored_cid(older_), 22);

    // G: is expected only when the older unit's CID holds the same vendor text as the 4190's, so
    // the expected list is chosen by comparing the two.
    EXPECT_EQ(SysInfo(vendor.c_str(), product.c_str()), older_vendor == vendor ? "DEFG" : "DEF");
    EXPECT_EQ(SysInfo("", nullptr), "") << "an empty text is a text: it selects only empty vendors";
    EXPECT_EQ(SysInfo("nobody", nullptr), "");
    // The filters GetSysInfo set apply to the lists as well.
    EXPECT_EQ(Letters(ListDiskDrives), "");
    // Null filters lift the selection again; without this call the list would stay empty.
    SysInfo(nullptr, nullptr);
    EXPECT_EQ(Letters(ListDiskDrives), "DFG");
}

TEST_F(DriveListsTest, GetSysInfoSwitchesKeepHandleModeOff) {
    SetKeepHandleMode(1);
    // The listing turns the mode off and leaves no shared handle behind, so a caller who wants the
    // mode must set it again afterwards.
    SysInfo(nullptr, nullptr);
    EXPECT_EQ(access::state().KeepHandleMode.load(), 0);
    EXPECT_EQ(access::state().SharedDiskHandle.load(), host::kInvalidHandle);
}

class GroupingTest : public AccessTest {};

// Two units added separately but with one serial count as one device: E: gets ordinal 1, not 2,
// and the letters become partners, just like the two letters of a CD-ROM device.
TEST_F(GroupingTest, SameSerialIsOneDevice) {
    sim::AddOptions options;
    options.serial = "SAME0001";
    add(Model::M4190, options);
    add(Model::M4190, options);
    EXPECT_EQ(GetDeviceOrdinal('E'), 1);
    EXPECT_EQ(GetPartnerLetter('D'), 'E');
    EXPECT_EQ(GetPartnerLetter('E'), 'D');
    const auto groups = access::GroupUnits();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].serial, "SAME0001");
}

TEST_F(GroupingTest, DevicesOfOneModelStayApart) {
    // Newer controllers keep the serial 32 bytes further on; read at the older place,
    // devices of one model would all look alike.
    for (const Model model : {Model::M4190, Model::M4190QT, Model::Older}) {
        restart(OsFamily::Nt);
        add(model);
        add(model);
        EXPECT_EQ(GetDeviceOrdinal('D'), 1) << sim::model_name(model);
        EXPECT_EQ(GetDeviceOrdinal('E'), 2) << sim::model_name(model);
        EXPECT_EQ(GetOtherDriveLetter('E'), 0) << sim::model_name(model);
    }
}

TEST_F(GroupingTest, NoDevices) {
    EXPECT_EQ(SysInfo(nullptr, nullptr), "");
    EXPECT_EQ(Letters(ListCdromDrives), "");
    EXPECT_EQ(Letters(ListDiskDrives), "");
    EXPECT_EQ(GetPartnerLetter('D'), 0);
    // With no devices the ordinal is 0, the device count again, as with the 3 for 'Z' on a bench
    // of three devices.
    EXPECT_EQ(GetDeviceOrdinal('D'), 0);
}

TEST_F(GroupingTest, UnreadableUnitIsLeftOut) {
    const BenchDevice first = add(Model::M4190);
    add(Model::M4190);
    fail(first, 0xF0, 0x02);
    EXPECT_EQ(SysInfo(nullptr, nullptr), "E");
    // The unit that failed takes no number, so E: is device 1 and not 2.
    EXPECT_EQ(GetDeviceOrdinal('E'), 1);
}

TEST_F(GroupingTest, IdentityOfOneUnit) {
    const BenchDevice d = add(Model::M4190QT);
    WqxDiskIdentity identity{};
    ASSERT_EQ(GetDiskIdentity('D', &identity), 1);
    EXPECT_STREQ(identity.Model, "4190QT");
    EXPECT_EQ(identity.FamilyCode, 17);
    EXPECT_EQ(identity.IsNewController, 1);
    EXPECT_EQ(identity.VendorId, 0x1E3D);
    EXPECT_EQ(identity.ProductId, 0x1000);
    EXPECT_EQ(identity.Serial, d.identity.serial);
    EXPECT_EQ(identity.Vendor, descriptor_text(stored_cid(d), 54));
    EXPECT_EQ(identity.CidRead, 1);

    // This failure does not fail the call: the family code still comes back as 17, while the
    // serial is empty. A caller has to look at CidRead before using the serial.
    fail(d, 0xF0, 0x01);
    ASSERT_EQ(GetDiskIdentity('D', &identity), 1);
    EXPECT_EQ(identity.CidRead, 0);
    EXPECT_EQ(identity.FamilyCode, 17);
    EXPECT_STREQ(identity.Serial, "");

    // A letter without a unit empties the model, so the "4190QT" of the previous call cannot be
    // taken for an answer to this one.
    EXPECT_EQ(GetDiskIdentity('K', &identity), 0);
    EXPECT_STREQ(identity.Model, "");
}

}  // namespace
}  // namespace wqx::test

namespace wqx::test {
namespace {

// A listing visits every unit once: each of several identical devices receives the
// same commands, whatever its letter.
TEST_F(AccessTest, ListingsSendEachUnitTheSameCommands) {
    std::vector<BenchDevice> devices;
    for (int i = 0; i < 4; ++i) devices.push_back(add(Model::M4190));
    const struct {
        const char* name;
        void (*run)();
    } listings[] = {
        {"GetSysInfo", [] { Letters([](char* out) { return GetSysInfo(out, nullptr, nullptr); }); }},
        {"ListDiskDrives", [] { Letters(ListDiskDrives); }},
        {"ListCdromDrives", [] { Letters(ListCdromDrives); }},
        {"GetPartnerLetter", [] { GetPartnerLetter('D'); }},
    };
    for (const auto& l : listings) {
        for (const auto& d : devices) clear_trace(d);
        l.run();
        const std::size_t first = commands(devices[0]).size();
        // Pins the count itself; comparing the devices only with each other would also pass if
        // none of them received a command.
        EXPECT_EQ(first, 3u) << l.name << ": INQUIRY, PAR and CID";
        for (const auto& d : devices) EXPECT_EQ(commands(d).size(), first) << l.name << " " << d.letters[0].letter;
    }
}

}  // namespace
}  // namespace wqx::test
