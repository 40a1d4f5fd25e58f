// LockWQXDisk / UnLockWQXDisk on NTFS and FAT volumes, keep-handle mode, the legacy
// volume lock, the exported LockDisk / UnLockDisk and a device that leaves mid-call.
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "access/access_fixture.h"
#include "access/command_block.h"
#include "access/config_blocks.h"
#include "access/discovery.h"
#include "access/transport.h"
#include "access/volume_lock.h"
#include "wqx/access.h"

namespace wqx::test {
namespace {

// The tests lock and unlock volumes through access::LockWQXDisk and the exported LockDisk, and
// judge the outcome by the "lock" and "unlock" notes in the device's trace as well as by the
// return values. AddWithVolume writes an NTFS or FAT boot sector first, because the kind of file
// system helps decide whether a lock is taken. The usual order is open, lock, work, unlock, close.
// Keep-handle mode and the export drive letter are settings of the library, not of a record, so
// they outlast a single call. The last test covers the closing of Explorer windows.
class VolumeLockTest : public AccessTest {
protected:
    BenchDevice AddWithVolume(bool ntfs) {
        const BenchDevice d = add(Model::M4190);
        // EXPECT instead of ASSERT, since GoogleTest's fatal assertions cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(write_blocks(d.letters[0].letter, 0, ntfs ? ntfs_boot_sector() : fat_boot_sector()));
        // Removes the traffic of writing the boot sector, so the trace starts with what the test
        // does.
        clear_trace(d);
        return d;
    }
};

TEST_F(VolumeLockTest, LocksNtfsAndOnVistaWhenAsked) {
    const struct {
        OsFamily os;
        bool ntfs;
        // The flag matters for FAT on Vista alone: 1 locks, 0 does not. NTFS is locked in both
        // families with the flag at 0, and FAT on Nt stays unlocked even with 1.
        int vista_flag;
        bool locked;
    } cases[] = {
        {OsFamily::Nt, true, 0, true},     {OsFamily::Nt, false, 0, false},    {OsFamily::Nt, false, 1, false},
        {OsFamily::Vista, false, 1, true}, {OsFamily::Vista, false, 0, false}, {OsFamily::Vista, true, 0, true},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh host of its family, on which the one device added is drive D
        // again.
        restart(c.os);
        const BenchDevice d = AddWithVolume(c.ntfs);
        const std::string name = std::string(sim::os_family_name(c.os)) + (c.ntfs ? " NTFS" : " FAT") + " vista flag " +
                                 std::to_string(c.vista_flag);
        EXPECT_EQ(access::DoCheckNTFS('D'), c.ntfs ? 1 : 0) << name;
        DiskInfo record{};
        ASSERT_EQ(access::OpenSpecificWQXDisk(record, 'D'), 1) << name;
        // The answer is 1 even when no lock was taken, so the notes checked next are what tells
        // the two apart.
        EXPECT_EQ(access::LockWQXDisk(record, c.vista_flag), 1) << name;
        EXPECT_EQ(notes(d), c.locked ? std::vector<std::string>{"lock"} : std::vector<std::string>{}) << name;
        EXPECT_EQ(access::UnLockWQXDisk(record, c.vista_flag), 1) << name;
        // The trace is not cleared in between, so a locked case now shows both notes in order.
        EXPECT_EQ(notes(d), c.locked ? (std::vector<std::string>{"lock", "unlock"}) : std::vector<std::string>{})
            << name;
        access::CloseWQXDisk(record);
    }
}

TEST_F(VolumeLockTest, KeepHandleModeOpensTheVolumeOnce) {
    const BenchDevice d = AddWithVolume(false);
    ASSERT_EQ(access::SetKeepHandleMode(1), 1);
    host::Handle first = host::kInvalidHandle;
    for (int cycle = 0; cycle < 2; ++cycle) {
        // A new record in each cycle: if the handle is the same again, the library kept it, not
        // the record.
        DiskInfo record{};
        ASSERT_EQ(access::OpenSpecificWQXDisk(record, 'D'), 1);
        EXPECT_EQ(access::LockWQXDisk(record, 0), 1);
        // Read after the lock, the point at which both cycles are compared. The first cycle sets
        // the value and the second has to match it.
        if (cycle == 0) first = record.hDisk;
        EXPECT_EQ(record.hDisk, first) << "cycle " << cycle;
        EXPECT_EQ(access::UnLockWQXDisk(record, 0), 1);
        access::CloseWQXDisk(record);
    }
    // The lock reuses the volume without a model check: only the opens' INQUIRYs were sent.
    for (const auto& e : commands(d)) EXPECT_EQ(e.cdb[0], 0x12) << CdbText(e.cdb);

    // Still open between the cycles; closed when the mode goes off.
    std::vector<std::uint8_t> par(512);
    const CommandBlock cb = access::VendorCommand(0xF0, 0x04, 1);
    // A vendor read serves as a probe of the bare handle: it answers 1 although both records have
    // been closed.
    EXPECT_EQ(access::SCSICommandRead(first, 0, cb, par.data(), 512), 1);
    access::SetKeepHandleMode(0);
    // The same handle value now fails, which shows that switching the mode off closed the kept
    // volume.
    EXPECT_EQ(access::SCSICommandRead(first, 0, cb, par.data(), 512), 0);
}

TEST_F(VolumeLockTest, KeepHandleModeLeavesOtherLettersToThemselves) {
    const BenchDevice d1 = AddWithVolume(false);
    const BenchDevice d2 = AddWithVolume(false);
    access::SetKeepHandleMode(1);
    DiskInfo record{};
    ASSERT_EQ(access::OpenSpecificWQXDisk(record, 'D'), 1);
    access::LockWQXDisk(record, 0);
    access::UnLockWQXDisk(record, 0);
    access::CloseWQXDisk(record);
    // D's volume is still kept open from the cycle above. From here on, any command in this trace
    // would mean that work on E used D's handle.
    clear_trace(d1);

    ASSERT_EQ(access::OpenSpecificWQXDisk(record, 'E'), 1);
    access::LockWQXDisk(record, 0);
    std::vector<std::uint8_t> par(512);
    EXPECT_EQ(access::DoReadPAR(record, par), 1);
    EXPECT_EQ(access::UnLockWQXDisk(record, 0), 1);
    access::CloseWQXDisk(record);
    EXPECT_TRUE(commands(d1).empty()) << "E:'s commands went to D:";
    EXPECT_FALSE(commands(d2).empty());
    // The mode belongs to the library, so it is switched off here rather than left on with kept
    // volumes open.
    access::SetKeepHandleMode(0);
}

TEST_F(VolumeLockTest, ExportedLockNeedsItsDriveLetter) {
    // An NTFS volume would be locked without any flag, so the absence of notes below comes from
    // the missing drive letter.
    const BenchDevice d = AddWithVolume(true);
    EXPECT_EQ(GetExportDriveLetter(), 0);
    // Starts at 0 so that the invalid value seen afterwards must have been written by the call.
    WQX_HANDLE volume = 0;
    EXPECT_EQ(LockDisk(0, &volume, nullptr), WQX_INVALID_HANDLE);
    EXPECT_EQ(volume, WQX_INVALID_HANDLE);
    UnLockDisk(0, volume, 0);
    EXPECT_TRUE(notes(d).empty());

    // Given in lower case and read back as 'D': the setter stores the letter in upper case.
    SetExportDriveLetter('d');
    EXPECT_EQ(GetExportDriveLetter(), 'D');
    const WQX_HANDLE handle = LockDisk(0, &volume, nullptr);
    EXPECT_NE(handle, WQX_INVALID_HANDLE);
    // The handle comes back twice, as the result and through the pointer, and both must agree.
    EXPECT_EQ(volume, handle);
    UnLockDisk(0, volume, 0);
    EXPECT_EQ(notes(d), (std::vector<std::string>{"lock", "unlock"}));
}

TEST_F(VolumeLockTest, ExportedLockOnVistaLocksAnyVolume) {
    restart(OsFamily::Vista);
    const BenchDevice d = AddWithVolume(false);
    SetExportDriveLetter('D');
    WQX_HANDLE volume = 0;
    // The exported call has no Vista flag, yet it locks this FAT volume, which LockWQXDisk leaves
    // alone when its flag is 0.
    LockDisk(0, &volume, nullptr);
    UnLockDisk(0, volume, 0);
    EXPECT_EQ(notes(d), (std::vector<std::string>{"lock", "unlock"}));
}

TEST_F(VolumeLockTest, LegacyLockTakesTheVolumeWithoutModelCheck) {
    restart(OsFamily::Legacy);
    const BenchDevice d = AddWithVolume(false);
    access::EnumerateWQXDisks();  // the legacy family
    clear_trace(d);               // its INQUIRY
    // A known value set beforehand, so that a change made by the lock would show.
    access::SetControllerFamilyCode(9);
    // The record is never opened; the legacy lock works from the drive letter alone and keeps its
    // handle in hLockHandle.
    DiskInfo record = access::EmptyDiskInfo();
    record.DriveLetter = 'D';
    EXPECT_EQ(access::LockWQXDisk(record, 0), 1);
    EXPECT_NE(record.hLockHandle, host::kInvalidHandle);
    EXPECT_EQ(access::ControllerFamilyCode(), 9) << "the family code keeps its value";
    EXPECT_EQ(record.SerialDescOffset, 0);
    EXPECT_TRUE(commands(d).empty());
    EXPECT_EQ(access::UnLockWQXDisk(record, 0), 1);
    EXPECT_EQ(record.hLockHandle, host::kInvalidHandle);
    EXPECT_EQ(notes(d), (std::vector<std::string>{"lock", "unlock"}));

    record.DriveLetter = 'Q';  // no such drive
    EXPECT_EQ(access::LockWQXDisk(record, 0), 0);
    EXPECT_EQ(record.hLockHandle, host::kInvalidHandle);
    // With nothing locked, the legacy unlock answers 0, unlike the Nt and Vista cases above, where
    // an unlock without a lock answers 1.
    EXPECT_EQ(access::UnLockWQXDisk(record, 0), 0);
}

TEST_F(VolumeLockTest, ExportedLegacyLock) {
    restart(OsFamily::Legacy);
    const BenchDevice d = AddWithVolume(false);
    WQX_HANDLE lock = 0;
    // In the legacy form failure is 0 and success is 1, with the handle delivered through the
    // third argument. The other form returns the handle itself, or the invalid value.
    EXPECT_EQ(LockDisk(1, nullptr, &lock), 0u) << "no export letter";
    EXPECT_EQ(lock, WQX_INVALID_HANDLE);
    SetExportDriveLetter('D');
    EXPECT_EQ(LockDisk(1, nullptr, &lock), 1u);
    EXPECT_NE(lock, WQX_INVALID_HANDLE);
    // No handle is passed, yet the unlock is noted: the library remembers the legacy lock by
    // itself.
    UnLockDisk(1, 0, 0);
    EXPECT_EQ(notes(d), (std::vector<std::string>{"lock", "unlock"}));
}

TEST_F(VolumeLockTest, DeviceLeavingMidCallFailsCleanly) {
    const BenchDevice d = AddWithVolume(true);
    DiskInfo record{};
    ASSERT_EQ(access::OpenSpecificWQXDisk(record, 'D'), 1);
    ASSERT_EQ(access::LockWQXDisk(record, 0), 1);
    // Unplugged between lock and unlock, so the record still holds a handle to a device that is
    // gone.
    bench().unplug(d.id);
    // Filled with 0xAA so that the text found at offset 432 must have been written by the failing
    // read.
    std::vector<std::uint8_t> cid(2048, 0xAA);
    EXPECT_EQ(access::DoReadCID(record, cid), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cid.data()) + 432), "The Read CID/WPRO Command is failed");
    // Unlocking and closing still succeed without the device, so the usual clean-up order holds
    // after a failed read.
    EXPECT_EQ(access::UnLockWQXDisk(record, 0), 1);
    EXPECT_EQ(access::CloseWQXDisk(record), 1);
    char letters[26] = {};
    EXPECT_EQ(GetSysInfo(letters, nullptr, nullptr), 0);
}

TEST_F(VolumeLockTest, ExplorerWindowsAreClosed) {
    const host::Window cabinet = host().shell().add_window("CabinetWClass", "E:\\");
    const host::Window explore = host().shell().add_window("ExploreWClass");
    const host::Window other = host().shell().add_window("Notepad");
    // The answer is 1 for Notepad too, so it does not say whether a window was closed; the list of
    // sent commands does.
    for (const auto& w : host().shell().top_level_windows()) EXPECT_EQ(access::CloseExplorerWindow(w.window, 0), 1);
    const auto sent = host().shell().system_commands();
    EXPECT_EQ(sent, (std::vector<sim::SystemCommand>{{cabinet, 0xF060}, {explore, 0xF060}}));
    const auto left = host().shell().top_level_windows();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].window, other);
}

// A caller's record holds its device from the open to the close; after the unlock and
// the close another thread gets it. The other thread's wait is bounded, so that a hold
// left behind fails here instead of hanging the run.
struct ReleaseCase {
    const char* name;
    OsFamily os;
    int keep_handle;
};

TEST_F(VolumeLockTest, TheRecordsDeviceIsFreeForAnotherThreadAfterUnlockAndClose) {
    const ReleaseCase cases[] = {{"nt", OsFamily::Nt, 0}, {"vista", OsFamily::Vista, 0},
                                 {"keep handle", OsFamily::Nt, 1}, {"legacy", OsFamily::Legacy, 0}};
    const auto cycle = [](char letter) {
        DiskInfo record{};
        if (OpenSpecificWQXDisk(&record, letter, nullptr, nullptr) == 0) return false;
        LockWQXDisk(&record, 0);
        UnLockWQXDisk(&record, 0);
        CloseWQXDisk(&record);
        return true;
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart(c.os);
        const char letter = AddWithVolume(false).letters[0].letter;
        access::EnumerateWQXDisks();
        SetKeepHandleMode(c.keep_handle);
        ASSERT_TRUE(cycle(letter));
        auto other = std::make_shared<std::promise<bool>>();
        std::future<bool> done = other->get_future();
        std::thread([other, cycle, letter] { other->set_value(cycle(letter)); }).detach();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "the device stays held after the unlock and the close";
        EXPECT_TRUE(done.get());
        SetKeepHandleMode(0);
    }
}

}  // namespace
}  // namespace wqx::test
