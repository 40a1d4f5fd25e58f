// The library's entry points on the legacy family, through the ASPI transport.
#include <algorithm>
#include <array>

#include "access/config_blocks.h"
#include "access/discovery.h"
#include "access/volume_lock.h"
#include "access_legacy/legacy_fixture.h"
#include "wqx/access.h"
#include "wqx/security.h"

namespace wqx::test {
namespace {

// Each test starts with one device carrying a CD-ROM unit at LUN 0 and a disk unit at LUN 1, whose
// letters are kept in cd_ and disk_. The tests then pair a call's result with two side effects:
// the transport recorded in the device's trace, and whether a load of the adapter library outlives
// the call.
class LegacyEndToEndTest : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        device_ = add_cdrom_device();
        cd_ = device_.letters[0].letter;
        disk_ = device_.letters[1].letter;
    }

    // An empty trace counts as failure, because all_of over no entries is true and would pass a
    // call that sent nothing.
    bool every_command_via_aspi() {
        const auto sent = commands(device_);
        return !sent.empty() &&
               std::all_of(sent.begin(), sent.end(), [](const TraceEntry& e) { return e.via == "aspi"; });
    }

    BenchDevice device_;
    char cd_ = 0, disk_ = 0;
};

TEST_F(LegacyEndToEndTest, GetSysInfoListsBothUnits) {
    std::array<char, 26> letters{};
    ASSERT_EQ(GetSysInfo(letters.data(), nullptr, nullptr), 2);
    // The disk unit is listed ahead of the CD-ROM unit, although the device names its CD-ROM
    // letter first.
    EXPECT_EQ(std::string(letters.data()), std::string({disk_, cd_}));
    EXPECT_TRUE(every_command_via_aspi());
    EXPECT_FALSE(library_loaded()) << "every open was closed";
}

TEST_F(LegacyEndToEndTest, OpenReadTheCidAndClose) {
    DiskInfo record{};
    ASSERT_EQ(access::OpenSpecificWQXDisk(record, cd_), 1);
    EXPECT_EQ(record.DriveLetter, cd_);
    EXPECT_EQ(record.Lun, 0u);
    EXPECT_EQ(record.AdapterId, 0);
    EXPECT_TRUE(library_loaded()) << "the open keeps its own load";

    ASSERT_EQ(access::LockWQXDisk(record, 0), 1);
    // Drops the commands of the open and the lock, so the transport check below covers the CID
    // read alone. It runs before the unlock for the same reason.
    clear_trace(device_);
    std::vector<std::uint8_t> cid(2048);
    EXPECT_EQ(access::DoReadCID(record, cid), 1);
    const auto stored = stored_cid(device_);
    EXPECT_TRUE(std::equal(cid.begin(), cid.begin() + 512, stored.begin())) << "the CID sector";
    EXPECT_TRUE(every_command_via_aspi());
    EXPECT_EQ(access::UnLockWQXDisk(record, 0), 1);

    EXPECT_EQ(access::CloseWQXDisk(record), 1);
    EXPECT_FALSE(library_loaded());

    // The disk unit carries its own LUN.
    ASSERT_EQ(access::OpenSpecificWQXDisk(record, disk_), 1);
    EXPECT_EQ(record.Lun, 1u);
    access::CloseWQXDisk(record);
    EXPECT_EQ(access::OpenSpecificWQXDisk(record, 'Q'), 0);
}

TEST_F(LegacyEndToEndTest, ALoginFreeQuery) {
    // The legacy lock runs no model check: the query takes the older controllers' form.
    restart(OsFamily::Legacy);
    // The restart discards the bench that SetUp filled, so device_ and disk_ must be set again
    // here. cd_ still holds the old bench's letter and must not be used in this test.
    device_ = add(Model::Older);
    disk_ = device_.letters[0].letter;
    EXPECT_EQ(IsPasswordSet(disk_), 0);
    EXPECT_NE(GetLoginStatus(disk_), 0);
    EXPECT_TRUE(every_command_via_aspi());
    EXPECT_FALSE(library_loaded());
}

TEST_F(LegacyEndToEndTest, OpenByIndexFollowsTheTable) {
    EXPECT_EQ(access::EnumerateWQXDisks(), 2);
    DiskInfo record{};
    for (const auto& [index, letter] : {std::pair{0, disk_}, std::pair{1, cd_}}) {
        ASSERT_EQ(access::OpenWQXDiskByIndex(index, record), 1) << index;
        EXPECT_EQ(record.DriveLetter, letter) << index;
        access::CloseWQXDisk(record);
    }
    // The table has two entries, so index 2 is the first one out of range, and the refused open
    // must not leave the library loaded.
    EXPECT_EQ(access::OpenWQXDiskByIndex(2, record), 0);
    EXPECT_FALSE(library_loaded());
}

}  // namespace
}  // namespace wqx::test
