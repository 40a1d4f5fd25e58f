// Read-only switching of the unit behind a drive letter: which flag the letter's
// position, the layout and the security state select.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/identity/read_only_support.h"
#include "wqx/identity.h"
#include "wqx/security.h"

namespace wqx::test {
namespace {

struct DiskCase {
    const char* name;
    sim::Model model;
    Layout layout;
    std::size_t unit;     // the letter: the device's unit in LUN order
    bool open;            // the security disk is open
    StoredBit flag;       // the flag the change must flip
    bool refuses_writes;  // the letter's view is read-only afterwards
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

class DiskReadOnlyTest : public ReadOnlyFixture, public ::testing::WithParamInterface<DiskCase> {};

TEST_P(DiskReadOnlyTest, TheLettersFlagIsFlippedAndRestored) {
    const DiskCase& c = GetParam();
    const sim::BenchDevice d = add_with_layout(c.model, c.layout, kCapacity);
    const char letter = letter_of(d, c.unit);
    if (c.open) {
        ASSERT_NE(LoginSecurityDisk(kPassword, letter), 0);
    }
    const sim::NvState before = stored(d);

    EXPECT_EQ(EnableDiskReadOnly(letter), 1);
    EXPECT_TRUE(SameBlocks(stored(d), FlipBits(before, {c.flag})));
    if (!c.layout.password.empty()) {
        EXPECT_EQ(security_open(d), c.open);
    }
    if (c.refuses_writes) {
        EXPECT_FALSE(writable(letter));
    }

    EXPECT_EQ(DisableDiskReadOnly(letter), 1);
    EXPECT_TRUE(SameBlocks(stored(d), before));
    EXPECT_TRUE(writable(letter));
}

const Layout kMode1(1, 0, 0, 8192, kPassword);
const Layout kMode2(2, 0, 8192);
const Layout kMode3(3, 0, 4096, 4096, kPassword);
const Layout kMode4(4, 0, 4096, 4096, kPassword);

const DiskCase kDiskCases[] = {
    // Newer controllers: the closed letter's own unit, the open security view after the units.
    {"NewerSecondLun", sim::Model::M4190, kMode2, 1, false, {StoredBit::Cid, 380, 0x01}, true},
    {"NewerFirstLunOfTwo", sim::Model::M4190, kMode3, 0, false, {StoredBit::Cid, 379, 0x01}, true},
    {"NewerOpenSecurityOfOneLun", sim::Model::M4190, kMode1, 0, true, {StoredBit::Cid, 380, 0x01}, true},
    {"NewerOpenSecurityBehindCdrom", sim::Model::M4190, kMode4, 1, true, {StoredBit::Cid, 381, 0x01}, true},
    // Older controllers: bit K without a security part, otherwise by the CD-ROM flag and
    // the security state. The device numbers the views in flat order (unit 0, security,
    // public), so behind a CD-ROM unit the chosen bit is the letter's own view; in mode 3
    // (no CD-ROM flag) and in mode 1 (LUN marker 0) the chosen bit is another view's, and
    // the letter stays writable.
    {"OlderWithoutSecurity", sim::Model::Older, kMode2, 1, false, {StoredBit::Wpro, 504, 0x02}, true},
    {"OlderFirstLun", sim::Model::Older, kMode3, 0, false, {StoredBit::Wpro, 504, 0x01}, true},
    {"OlderClosed", sim::Model::Older, kMode3, 1, false, {StoredBit::Wpro, 504, 0x02}, false},
    {"OlderOpen", sim::Model::Older, kMode3, 1, true, {StoredBit::Wpro, 504, 0x01}, false},
    {"OlderClosedBehindCdrom", sim::Model::Older, kMode4, 1, false, {StoredBit::Wpro, 504, 0x04}, true},
    {"OlderOpenBehindCdrom", sim::Model::Older, kMode4, 1, true, {StoredBit::Wpro, 504, 0x02}, true},
    {"OlderOneLun", sim::Model::Older, kMode1, 0, false, {StoredBit::Wpro, 504, 0x01}, false},
};

INSTANTIATE_TEST_SUITE_P(Layouts, DiskReadOnlyTest, ::testing::ValuesIn(kDiskCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace wqx::test
