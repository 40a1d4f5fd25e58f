// Several devices and units on the legacy family: a call on a letter reaches that
// letter's adapter and LUN, whatever the direction of its data.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "access/transport.h"
#include "access_legacy/legacy_fixture.h"
#include "support/temp_dir.h"
#include "wqx/access.h"
#include "wqx/codes.h"
#include "wqx/identity.h"
#include "wqx/partition.h"

namespace wqx::test {
namespace {

// Checks routing from both ends: the traces show which adapter and LUN received a command, and
// exported images show which unit's contents changed.
class LegacyUnitsTest : public LegacyTest {
protected:
    // Counts commands that carry data to the device since its trace was last cleared, so a caller
    // has to clear the trace to measure a single call.
    std::size_t data_out_commands(const BenchDevice& d) {
        const auto sent = commands(d);
        return static_cast<std::size_t>(std::count_if(
            sent.begin(), sent.end(), [](const TraceEntry& e) { return e.direction == sim::Direction::Out; }));
    }

    // The first `bytes` of the unit on `letter` as the bench exports it.
    std::vector<std::uint8_t> exported(char letter, std::size_t bytes) {
        testsupport::TempDir dir;
        const auto file = dir.path() / "unit.img";
        bench().export_unit(letter, file);
        std::ifstream in(file, std::ios::binary);
        // Sized before the read, so the result has the requested length even if the file is
        // shorter, with zeros in the remainder.
        std::vector<std::uint8_t> data(bytes);
        in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(bytes));
        return data;
    }
};

TEST_F(LegacyUnitsTest, ACallOnTheSecondDeviceReachesIt) {
    const BenchDevice first = add(Model::Older);
    const BenchDevice second = add(Model::Older);
    const char letter = second.letters[0].letter;

    char serial[64] = {};
    ASSERT_EQ(GetSerialNumber(serial, letter), 1);
    EXPECT_EQ(std::string(serial), second.identity.serial);

    // The serial number query above has already produced commands. Clearing both traces leaves
    // just those of the mode change to be counted.
    clear_trace(first);
    clear_trace(second);
    EXPECT_EQ(SetDiskCurrentMode(0, 0, 0, 0, 0, letter, WQX_NO_WINDOW), static_cast<unsigned>(WQX_RESULT_SUCCESS));
    EXPECT_EQ(data_out_commands(first), 0u) << "the first device was written";
    EXPECT_GT(data_out_commands(second), 0u);
}

TEST_F(LegacyUnitsTest, DataOutAndCapacityCarryTheRecordsLun) {
    const BenchDevice d = add_cdrom_device();
    const char cd = d.letters[0].letter, disk = d.letters[1].letter;
    // Taken before the write, as a command sent to the wrong LUN would land in the first block of
    // this unit.
    const auto cd_before = exported(cd, 2048);

    DiskInfo record{};
    ASSERT_EQ(OpenSpecificWQXDisk(&record, disk, nullptr, nullptr), 1);
    ASSERT_EQ(record.Lun, 1u);
    LockWQXDisk(&record, 0);
    const std::vector<std::uint8_t> pattern(512, 0xA5);
    // A SCSI WRITE(10) of one block at address 0: the address bytes stay zero and byte 8 is the
    // low byte of the block count. One block here is the 512 bytes of the pattern.
    CommandBlock write10{};
    write10.bytes[0] = 0x2A;
    write10.bytes[8] = 1;
    EXPECT_EQ(access::SCSICommandProcess(&record, access::kModeDataOut, write10,
                                         const_cast<std::uint8_t*>(pattern.data()), 512),
              1);
    // READ CAPACITY reports the last address, not the count: 64 * 2048 = 131,072 sectors give
    // 131,071. An answer from the CD-ROM unit would not match.
    EXPECT_EQ(access::ReadCapacity(record.hAspiLibrary, record.AdapterId, record.TargetId, record.hDisk, record.Lun),
              64u * 2048 - 1);
    UnLockWQXDisk(&record, 0);
    CloseWQXDisk(&record);

    EXPECT_EQ(exported(disk, 512), pattern);
    EXPECT_EQ(exported(cd, 2048), cd_before) << "the CD-ROM unit was overwritten";
    // The unchanged contents can't show where the capacity query went, so the LUN of both command
    // types, 0x2A for the write and 0x25 for the capacity, is checked in the trace.
    for (const auto& e : commands(d)) {
        if (e.cdb[0] == 0x2A || e.cdb[0] == 0x25) {
            EXPECT_EQ(e.lun, 1) << CdbText(e.cdb);
        }
    }
}

}  // namespace
}  // namespace wqx::test
