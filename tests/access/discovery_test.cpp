// Recognising units, enumerating them, and opening a record by letter or by index.
#include <cstring>

#include "access/access_fixture.h"
#include "access/cid_text.h"
#include "access/discovery.h"
#include "access/volume_lock.h"
#include "wqx/access.h"

namespace wqx::test {
namespace {

// The tail starts zeroed, then takes exactly three flag bytes and the text right after them at
// offset 3. The fixed count lets the flags hold zero bytes, where a string copy would stop at the
// first. The text is copied without its terminator, so it must fit in what the tail has left after
// the flags.
access::InquiryTail Tail(const char* flags, const char* identification) {
    access::InquiryTail t{};
    std::memcpy(t.data(), flags, 3);
    std::memcpy(t.data() + 3, identification, std::strlen(identification));
    return t;
}

// Two signatures are told by the flags, the third by the text. Its eight leading blanks belong to
// the comparison, since the row with "Generic " in their place is refused, and the comparison ends
// after "BAR": "BARXY" still matches while "BAT" does not.
TEST(InquiryRecognition, SignaturesAndTheComparedLength) {
    const struct {
        const char* name;
        access::InquiryTail tail;
        bool recognised;
        int family;
    } cases[] = {
        {"upper-case", Tail("WQX", "Generic Flash Disk"), true, 0},
        {"lower-case", Tail("wqx", "Generic Flash Disk"), true, 3},
        {"bar", Tail("\0\0\0", "        USB MEMORY BAR"), true, 0},
        {"bar, any two more characters", Tail("abc", "        USB MEMORY BARXY"), true, 0},
        {"bar with a vendor", Tail("\0\0\0", "Generic USB MEMORY BAR"), false, 0},
        {"bar, product differs", Tail("\0\0\0", "        USB MEMORY BAT"), false, 0},
        {"other flags", Tail("WQY", "Generic Flash Disk"), false, 0},
    };
    for (const auto& c : cases) {
        // The family code is shared state, so each row starts from a reset; otherwise the 3 of the
        // lower-case row could be read by the rows after it, which expect 0.
        access::reset();
        EXPECT_EQ(access::IsWQXInquiry(c.tail), c.recognised) << c.name;
        EXPECT_EQ(access::ControllerFamilyCode(), c.family) << c.name;
    }
    access::reset();
}

class DiscoveryTest : public AccessTest {};

TEST_F(DiscoveryTest, EverySignatureIsFoundOnTheBench) {
    const struct {
        sim::Signature signature;
        int family_after_discovery;
    } cases[] = {{sim::Signature::Upper, 0}, {sim::Signature::Lower, 3}, {sim::Signature::Bar, 0}};
    for (const auto& c : cases) {
        restart(OsFamily::Nt);
        sim::AddOptions options;
        options.signature = c.signature;
        const BenchDevice d = add_device(options);
        EXPECT_EQ(access::EnumerateWQXDisks(), 1) << sim::signature_name(c.signature);
        EXPECT_EQ(access::device_entry(0).DriveLetter, d.letters[0].letter);
        EXPECT_EQ(access::ControllerFamilyCode(), c.family_after_discovery) << sim::signature_name(c.signature);
    }
}

TEST_F(DiscoveryTest, UnitsAreNumberedInLetterOrder) {
    const BenchDevice d1 = add(Model::M4190);
    const BenchDevice d2 = add(Model::Older);
    const BenchDevice d3 = add(Model::M4190QT);
    bench().unplug(d2.id);  // leaves a gap at E:
    ASSERT_EQ(d1.letters[0].letter, 'D');
    ASSERT_EQ(d3.letters[0].letter, 'F');

    // An index counts the units found, not the letters: with E: gone, index 1 is F:. Index 2
    // equals the count and is refused, just like -1.
    EXPECT_EQ(access::EnumerateWQXDisks(), 2);
    DiskInfo record{};
    ASSERT_EQ(access::OpenWQXDiskByIndex(0, record), 1);
    EXPECT_EQ(record.DriveLetter, 'D');
    ASSERT_EQ(access::OpenWQXDiskByIndex(1, record), 1);
    EXPECT_EQ(record.DriveLetter, 'F');
    EXPECT_EQ(access::OpenWQXDiskByIndex(2, record), 0);
    EXPECT_EQ(access::OpenWQXDiskByIndex(-1, record), 0);
}

TEST_F(DiscoveryTest, EnumerationKeepsEntriesBeyondTheCount) {
    add(Model::M4190);
    const BenchDevice second = add(Model::M4190);
    EXPECT_EQ(access::EnumerateWQXDisks(), 2);
    bench().unplug(second.id);
    EXPECT_EQ(access::EnumerateWQXDisks(), 1);
    // The second pass returned 1 but did not clear entry 1, which still names the unplugged E:.
    // Whoever reads the table must stop at the count of the latest pass.
    EXPECT_EQ(access::device_entry(1).DriveLetter, 'E');
}

TEST_F(DiscoveryTest, OpenWithoutFiltersSendsOnlyTheInquiry) {
    const BenchDevice d = add(Model::M4190);
    DiskInfo record{};
    ASSERT_EQ(access::OpenSpecificWQXDisk(record, 'd', "", nullptr), 1);
    EXPECT_EQ(record.DriveLetter, 'D');
    // Still 0 although a 4190 is a newer controller: the model is worked out by the lock, and the
    // open has only sent an INQUIRY.
    EXPECT_EQ(record.IsNewController, 0);
    EXPECT_EQ(record.hDisk, host::kInvalidHandle) << "opening does not open the volume";
    const auto sent = commands(d);
    ASSERT_EQ(sent.size(), 1u);
    // Byte 4 of the INQUIRY is the allocation length, 0x24 = 36, and agrees with the transfer
    // length checked below.
    EXPECT_TRUE(CdbMatches(sent[0].cdb, "12 00 00 00 24 00")) << CdbText(sent[0].cdb);
    EXPECT_TRUE(sent[0].buffered);
    EXPECT_EQ(sent[0].length, 36u);
    EXPECT_EQ(sent[0].timeout_seconds, 2u);
    access::CloseWQXDisk(record);
}

TEST_F(DiscoveryTest, LetterWithoutUnitIsNotFound) {
    add(Model::M4190);
    DiskInfo record{};
    EXPECT_EQ(access::OpenSpecificWQXDisk(record, 'K'), 0);
    EXPECT_EQ(debug(), "FindByIndex = 0\r\n");
}

// The filters select by the CID's USB strings, wherever the family keeps them.
class FilterTest : public AccessTest, public ::testing::WithParamInterface<Model> {};

TEST_P(FilterTest, OpensSelectWhatGetSysInfoSelected) {
    const BenchDevice d = add(GetParam());
    const std::vector<std::uint8_t> cid = stored_cid(d);
    // Newer controllers keep these descriptors 32 bytes further on: the vendor at 22 + 32 = 54 and
    // the product at 84 + 32 = 116. Older and Variant use 22 and 84 as they are.
    const bool newer = GetParam() != Model::Older && GetParam() != Model::Variant;
    const std::size_t shift = newer ? 32 : 0;
    const std::string vendor = descriptor_text(cid, 22 + shift);
    const std::string product = descriptor_text(cid, 84 + shift);
    ASSERT_FALSE(vendor.empty());
    ASSERT_FALSE(product.empty());

    char letters[26] = {};
    ASSERT_EQ(GetSysInfo(letters, vendor.c_str(), product.c_str()), 1);
    DiskInfo record{};
    // No filters are passed here, so the ones GetSysInfo has just set decide. The same kind of
    // call at the end of the test fails, once GetSysInfo has been given a vendor that does not
    // match.
    EXPECT_EQ(access::OpenSpecificWQXDisk(record, letters[0]), 1);
    access::CloseWQXDisk(record);
    EXPECT_EQ(access::OpenSpecificWQXDisk(record, letters[0], vendor.c_str(), "other product"), 0);
    EXPECT_EQ(access::OpenSpecificWQXDisk(record, letters[0], "other vendor", nullptr), 0);

    EXPECT_EQ(GetSysInfo(letters, "other vendor", nullptr), 0);
    EXPECT_EQ(access::OpenSpecificWQXDisk(record, d.letters[0].letter), 0);
    EXPECT_EQ(debug().find("FindByIndex"), std::string::npos) << "a rejected unit was found";
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, FilterTest,
                         ::testing::Values(Model::Older, Model::Variant, Model::M4187, Model::M4190, Model::M4190QT),
                         [](const auto& p) { return std::string(sim::model_name(p.param)); });

TEST_F(DiscoveryTest, RejectedUnitIsUnlockedAndClosed) {
    const BenchDevice d = add(Model::M4190);
    ASSERT_TRUE(write_blocks('D', 0, ntfs_boot_sector()));  // an NTFS volume is locked by the lock
    clear_trace(d);
    DiskInfo record{};
    // The open takes the lock while it checks the unit, so it has to undo it by itself when it
    // refuses: the caller only gets 0.
    EXPECT_EQ(access::OpenSpecificWQXDisk(record, 'D', "other vendor", nullptr), 0);
    EXPECT_EQ(notes(d), (std::vector<std::string>{"lock", "unlock"}));
    // Nothing holds the volume: another lock gets it.
    host::Volumes& volumes = host().volumes();
    const host::Handle h = volumes.open('D');
    EXPECT_TRUE(volumes.lock(h));
    volumes.close(h);
}

TEST_F(DiscoveryTest, LegacyOpenOfNoUnitReleasesTheLibrary) {
    restart(OsFamily::Legacy);
    add(Model::M4190);
    host::Aspi& aspi = host().aspi();
    // Loaded and freed only to learn the module handle, which has_entry needs at the end of the
    // test.
    const host::Handle module = aspi.load_library("wnaspi32.dll");
    aspi.free_library(module);

    DiskInfo record{};
    EXPECT_EQ(access::OpenSpecificWQXDisk(record, 'Q'), 0);
    EXPECT_NE(debug().find("FindByIndex = 0\r\n"), std::string::npos);
    EXPECT_EQ(access::OpenWQXDiskByIndex(1, record), 0);
    EXPECT_FALSE(aspi.has_entry(module, "SendASPI32Command")) << "an open that failed kept the library loaded";
}

TEST_F(DiscoveryTest, LegacyCloseReleasesTheLibraryOfTheRecord) {
    restart(OsFamily::Legacy);
    access::EnumerateWQXDisks();
    host::Aspi& aspi = host().aspi();
    DiskInfo record = access::EmptyDiskInfo();
    record.hAspiLibrary = aspi.load_library("wnaspi32.dll");
    // Kept apart from the record, so that the check after the close does not depend on what the
    // close leaves in the field.
    const host::Handle module = record.hAspiLibrary;
    EXPECT_EQ(access::CloseWQXDisk(record), 1);
    EXPECT_FALSE(aspi.has_entry(module, "SendASPI32Command"));
    EXPECT_EQ(access::CloseWQXDisk(record), 1) << "a second close releases nothing more";
}

}  // namespace
}  // namespace wqx::test
