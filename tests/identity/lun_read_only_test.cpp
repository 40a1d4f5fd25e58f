// Read-only switching of one LUN of the device with a given serial number.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/identity/read_only_support.h"
#include "wqx/identity.h"
#include "wqx/security.h"

namespace wqx::test {
namespace {

// One row per simulated model, because the same switch lands in different stored bytes. With
// Older, LUN 1 is mask 0x02 of WPRO byte 504; with M4190 it is mask 0x01 of CID byte 380.
struct ModelCase {
    sim::Model model;
    // The list has to be complete: the test flips exactly these bits in the earlier blocks and
    // compares both blocks whole, so a missing or extra entry fails it.
    std::vector<StoredBit> flag;  // LUN 1's read-only flag in the stored blocks
};

// GoogleTest finds this overload by argument-dependent lookup and prints the model name in
// failures instead of the raw bytes of the struct.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << sim::model_name(c.model); }

class LunReadOnlyTest : public ReadOnlyFixture, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(LunReadOnlyTest, OnRefusesWritesOffAllowsThemAndRestoresTheBlocks) {
    const ModelCase& c = GetParam();
    sim::AddOptions options;
    options.model = c.model;
    options.capacity_sectors = kCapacity;
    options.serial = "RO-SERIAL";
    const sim::BenchDevice added = add_device(options);
    const sim::BenchDevice d = ApplyLayout(bench(), added.id, Layout(2, 0, 8192));
    const char disk = letter_of(d, 1);
    // Taken after the layout is applied, so the flag is the one difference expected after
    // switching on, and none is expected after switching off.
    const sim::NvState before = stored(d);
    // A write has to succeed first; otherwise the refusal further down would say nothing about the
    // switch.
    ASSERT_TRUE(writable(disk));

    EXPECT_EQ(EnableLunReadOnly("RO-SERIAL", 1), 1);
    // FlipBits works on its own copy, so `before` stays unchanged for the comparison after
    // switching off.
    EXPECT_TRUE(SameBlocks(stored(d), FlipBits(before, c.flag)));
    EXPECT_FALSE(writable(disk));
    // 0x2A is WRITE(10), and its last trace entry is the write just tried. Sense 07/27/00 is the
    // SCSI answer for a write-protected medium, so the device itself has refused it.
    EXPECT_EQ(Commands(bench(), d.id, 0x2A).back().sense, (sim::Sense{0x07, 0x27, 0x00}));

    EXPECT_EQ(DisableLunReadOnly("RO-SERIAL", 1), 1);
    EXPECT_TRUE(SameBlocks(stored(d), before));
    EXPECT_TRUE(writable(disk));
}

INSTANTIATE_TEST_SUITE_P(Models, LunReadOnlyTest,
                         ::testing::Values(ModelCase{sim::Model::Older, {{StoredBit::Wpro, 504, 0x02}}},
                                           ModelCase{sim::Model::Variant, {{StoredBit::Wpro, 504, 0x02}}},
                                           ModelCase{sim::Model::M4190, {{StoredBit::Cid, 380, 0x01}}},
                                           // The 4190qt also carries the LUN configuration in both WPRO sectors.
                                           ModelCase{sim::Model::M4190QT,
                                                     {{StoredBit::Cid, 380, 0x01},
                                                      {StoredBit::Wpro, 507, 0x01},
                                                      {StoredBit::Wpro, 1019, 0x01}}}),
                         [](const auto& p) { return std::string(sim::model_name(p.param.model)); });

struct LoginCase {
    sim::Model model;
    bool open_before;
};

void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << sim::model_name(c.model) << (c.open_before ? " open" : " closed");
}

class LunReadOnlyLoginTest : public ReadOnlyFixture, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LunReadOnlyLoginTest, TheSecurityDiskIsOpenAgainOnlyWhenItWasOpen) {
    const LoginCase& c = GetParam();
    sim::AddOptions options;
    options.model = c.model;
    options.capacity_sectors = kCapacity;
    options.serial = "SEC-SERIAL";
    const sim::BenchDevice added = add_device(options);
    const sim::BenchDevice d = ApplyLayout(bench(), added.id, Layout(3, 0, 4096, 4096, kPassword));
    const char split = letter_of(d, 1);
    if (c.open_before) {
        ASSERT_NE(LoginSecurityDisk(kPassword, split), 0);
    }
    // Checks the starting state in both variants, so that the closed rows really start closed.
    ASSERT_EQ(security_open(d), c.open_before);

    // Both functions share one signature and can be looped over as pointers. The order matters:
    // the second round starts from the flag that the first one set.
    for (const auto change : {EnableLunReadOnly, DisableLunReadOnly}) {
        // Without this, the second round would find the first round's reload, and an older login
        // could be taken for the one being looked for.
        bench().controller(d.id).clear_trace();
        EXPECT_EQ(change("SEC-SERIAL", 0), 1);
        EXPECT_EQ(security_open(d), c.open_before);
        // The reload closes the security disk; a login follows it only to reopen it.
        const auto sent = Commands(bench(), d.id);
        // Finds the first reload since the trace was cleared. The login search starts here, so a
        // login sent before the reload does not count.
        const auto reload =
            std::find_if(sent.begin(), sent.end(), [](const auto& e) { return e.cdb[0] == 0xF0 && e.cdb[1] == 0x2C; });
        // With no reload, the search below would run over an empty range and give false, and the
        // closed rows would pass without testing anything.
        ASSERT_NE(reload, sent.end());
        const bool login_after =
            std::any_of(reload, sent.end(), [](const auto& e) { return e.cdb[0] == 0xF1 && e.cdb[1] == 0x11; });
        EXPECT_EQ(login_after, c.open_before);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, LunReadOnlyLoginTest,
                         ::testing::Values(LoginCase{sim::Model::Older, true}, LoginCase{sim::Model::Older, false},
                                           LoginCase{sim::Model::M4190, true}, LoginCase{sim::Model::M4190, false},
                                           LoginCase{sim::Model::M4190QT, true}),
                         [](const auto& p) {
                             // Models occur twice in the list, and GoogleTest needs distinct
                             // parameter names, so the starting state is added as a suffix.
                             return std::string(sim::model_name(p.param.model)) +
                                    (p.param.open_before ? "_open" : "_closed");
                         });

// Values outside the accepted LUNs. The upper one depends on the model: 8 is refused with Older, 5
// already with M4190 and M4190QT.
struct RangeCase {
    sim::Model model;
    int lun;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << sim::model_name(c.model) << " LUN " << c.lun; }

class LunRangeTest : public ReadOnlyFixture, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(LunRangeTest, ALunWithoutAFlagIsRefusedAndNothingChanges) {
    const RangeCase& c = GetParam();
    sim::AddOptions options;
    options.model = c.model;
    options.serial = "RANGE";
    const sim::BenchDevice d = add_device(options);
    const sim::NvState before = stored(d);
    EXPECT_EQ(EnableLunReadOnly("RANGE", c.lun), 0);
    EXPECT_EQ(DisableLunReadOnly("RANGE", c.lun), 0);
    EXPECT_TRUE(SameBlocks(stored(d), before));
    // Equal blocks alone would also result from rewriting the same bytes. A count of zero shows
    // that no 0xF1 command and no reload was sent.
    EXPECT_EQ(configuration_commands(d), 0u);
}

INSTANTIATE_TEST_SUITE_P(Luns, LunRangeTest,
                         ::testing::Values(RangeCase{sim::Model::Older, -1}, RangeCase{sim::Model::Older, 8},
                                           RangeCase{sim::Model::M4190, -1}, RangeCase{sim::Model::M4190, 5},
                                           RangeCase{sim::Model::M4190QT, 5}),
                         [](const auto& p) {
                             // A minus sign is not allowed in a GoogleTest parameter name, so -1
                             // is spelled out.
                             return std::string(sim::model_name(p.param.model)) + "_lun" +
                                    (p.param.lun < 0 ? "minus1" : std::to_string(p.param.lun));
                         });

TEST_F(ReadOnlyFixture, AnUnknownSerialChangesNothing) {
    sim::AddOptions options;
    options.serial = "KNOWN";
    const sim::BenchDevice d = add_device(options);
    const sim::NvState before = stored(d);
    // The asked serial begins with the whole stored one, so a comparison that stopped at the end
    // of "KNOWN" would wrongly match.
    EXPECT_EQ(EnableLunReadOnly("KNOWN2", 0), 0);
    EXPECT_EQ(EnableLunReadOnly("", 0), 0);
    EXPECT_EQ(EnableLunReadOnly(nullptr, 0), 0);
    EXPECT_TRUE(SameBlocks(stored(d), before));
    EXPECT_EQ(configuration_commands(d), 0u);
}

TEST_F(ReadOnlyFixture, OfTwoDevicesWithOneSerialTheFirstListedIsChanged) {
    sim::AddOptions options;
    options.serial = "TWIN";
    const sim::BenchDevice first = add_device(options);
    const sim::BenchDevice second = add_device(options);
    // The test takes letter order as list order, so it first makes sure that the first device has
    // the lower letter.
    ASSERT_LT(letter_of(first), letter_of(second));
    const sim::NvState second_before = stored(second);
    EXPECT_EQ(EnableLunReadOnly("TWIN", 0), 1);
    EXPECT_FALSE(writable(letter_of(first)));
    EXPECT_TRUE(writable(letter_of(second)));
    EXPECT_TRUE(SameBlocks(stored(second), second_before));
}

}  // namespace
}  // namespace wqx::test
