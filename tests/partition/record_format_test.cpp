// The formatter bound to a record: sector transfers in 128-sector pieces, MyFormat's
// refusal of runs too short for a volume, and FormatVolume over a whole unit.
#include "access/disk_frame.h"
#include "tests/partition/partition_bench.h"
#include "wqx/identity.h"

namespace wqx::partition_test {
namespace {

// Runs the sector transfer and formatting calls against simulated devices and judges them by
// return value, by the data that comes back and by the commands the device logged. Each test adds
// its own device. Most open a disk frame on the unit's letter and hand the frame's record to the
// call under test, while FormatVolume takes the letter itself. Tests that inspect the trace clear
// it once set-up is done, so that only the tested calls are counted.
class RecordFormat : public PartitionBench {
protected:
    std::vector<sim::TraceEntry> rw_commands(const sim::BenchDevice& d) {
        std::vector<sim::TraceEntry> out;
        // An entry can have an empty command block, so that is checked before the opcode byte is
        // read. 0x28 is READ(10) and 0x2A is WRITE(10); trace order is kept.
        for (const auto& e : bench().controller(d.id).trace())
            if (!e.cdb.empty() && (e.cdb[0] == 0x28 || e.cdb[0] == 0x2A)) out.push_back(e);
        return out;
    }
};

// The LBA is big-endian in bytes 2 to 5, so sector 1128 arrives as 00 00 04 68. Callers pass
// entries from rw_commands, which are long enough to index.
std::uint32_t LbaOf(const sim::TraceEntry& e) {
    return std::uint32_t{e.cdb[2]} << 24 | std::uint32_t{e.cdb[3]} << 16 | std::uint32_t{e.cdb[4]} << 8 | e.cdb[5];
}
std::uint32_t CountOf(const sim::TraceEntry& e) { return std::uint32_t{e.cdb[7]} << 8 | e.cdb[8]; }

TEST_F(RecordFormat, TransfersGoInPiecesOf128SectorsAndComeBackIntact) {
    const auto d = add(Model::M4190, 64 * 2048);
    const char letter = d.letters.front().letter;
    std::vector<std::uint8_t> data(300 * 512);
    // Without i / 512 every sector would hold the same bytes, as 512 * 13 is a multiple of 256,
    // and two neighbouring sectors could be swapped unnoticed.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13 + i / 512);
    std::vector<std::uint8_t> back(data.size());
    {
        access::DiskFrame frame(letter);
        ASSERT_TRUE(frame.opened());
        bench().controller(d.id).clear_trace();
        ASSERT_NE(WriteSectors(&frame.record(), 1000, 300, data.data()), 0);
        ASSERT_NE(ReadSectors(&frame.record(), 1000, 300, back.data()), 0);
    }
    EXPECT_EQ(back, data);
    const auto rw = rw_commands(d);
    ASSERT_EQ(rw.size(), 6U);
    // 300 sectors from 1000 split at 1128 and 1256, leaving 300 - 256 = 44 for the last piece. The
    // three writes come first, then three reads of the same runs, hence i % 3.
    const std::uint32_t starts[] = {1000, 1128, 1256}, counts[] = {128, 128, 44};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rw[i].cdb[0], i < 3 ? 0x2A : 0x28);
        EXPECT_EQ(LbaOf(rw[i]), starts[i % 3]);
        EXPECT_EQ(CountOf(rw[i]), counts[i % 3]);
    }
}

TEST_F(RecordFormat, EveryPieceIsAttemptedAfterOneFails) {
    const auto d = add(Model::M4190, 64 * 2048);
    const char letter = d.letters.front().letter;
    std::vector<std::uint8_t> data(300 * 512, 0x5A);
    access::DiskFrame frame(letter);
    bench().controller(d.id).clear_trace();
    bench().controller(d.id).add_fault({0x2A, std::nullopt, 0, 1});
    EXPECT_EQ(WriteSectors(&frame.record(), 0, 300, data.data()), 0);
    // The call reports failure, yet all three pieces (128, 128 and 44 sectors) are in the trace.
    EXPECT_EQ(rw_commands(d).size(), 3U);
}

// A run that does not lie inside the unit is refused whole, before the caller's buffer
// is read or written: the unit would refuse only the pieces past its end, and a count
// larger than the buffer would run over it.
TEST_F(RecordFormat, TransfersPastTheUnitsEndAreRefusedBeforeTheBufferIsTouched) {
    const std::uint32_t sectors = 64 * 2048;
    const auto d = add(Model::M4190, sectors);
    access::DiskFrame frame(d.letters.front().letter);
    ASSERT_TRUE(frame.opened());
    std::uint32_t last = 0;
    ASSERT_EQ(GetSelectedCapacity(&frame.record(), &last), 1);
    const struct {
        std::uint32_t lba, count;
    } cases[] = {{0, 0xFFFFFFFFu}, {0, last + 2}, {last, 2}, {last + 1, 1}, {0xFFFFFFFFu, 1}, {0xFFFFFF80u, 0x100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lba << " + " << c.count);
        bench().controller(d.id).clear_trace();
        std::vector<std::uint8_t> buffer(512, 0xA5);
        EXPECT_EQ(ReadSectors(&frame.record(), c.lba, c.count, buffer.data()), 0);
        EXPECT_EQ(WriteSectors(&frame.record(), c.lba, c.count, buffer.data()), 0);
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(512, 0xA5));
        EXPECT_TRUE(rw_commands(d).empty());
    }
    std::vector<std::uint8_t> one(512, 0x3C);
    EXPECT_NE(WriteSectors(&frame.record(), last, 1, one.data()), 0);
    EXPECT_NE(ReadSectors(&frame.record(), last, 1, one.data()), 0);
    EXPECT_EQ(ReadSectors(nullptr, 0, 1, one.data()), 0);
}

TEST_F(RecordFormat, RunsTooShortForAVolumeAreRefusedWithNothingWritten) {
    const auto d = add(Model::M4190, 64 * 2048);
    access::DiskFrame frame(d.letters.front().letter);
    bench().controller(d.id).clear_trace();
    // The lengths lie around the 32 passed as the fourth argument: up to 32 nothing is left beyond
    // that offset, and 33 leaves one sector.
    for (const std::uint32_t n : {0u, 1u, 31u, 32u, 33u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(MyFormat(&frame.record(), 0, n, 32, ""), 0);
    }
    EXPECT_TRUE(rw_commands(d).empty());
    // The length is ample here, so it is the null record that has to give 0.
    EXPECT_EQ(MyFormat(nullptr, 0, 100000, 32, ""), 0);
}

TEST_F(RecordFormat, FormatVolumeMakesTheWholeUnitOneDisk) {
    // 2 GiB + 16 MiB: the FAT32 writer, with its diagnostic text.
    for (const std::uint64_t sectors : {std::uint64_t{200} * 2048, std::uint64_t{2064} * 2048}) {
        SCOPED_TRACE(sectors);
        const auto d = add(Model::M4190, sectors);
        const char letter = d.letters.front().letter;
        host().diagnostics().clear_output();
        ASSERT_EQ(FormatVolume(letter), 1);
        // 0x400000 sectors of 512 bytes are 2 GiB: 200 * 2048 = 409,600 stays below, 2064 * 2048 =
        // 4,227,072 lies above.
        const bool fat32 = sectors > 0x400000;
        EXPECT_EQ(host().diagnostics().output().find("Lun= ") != std::string::npos, fat32);
        // The FAT32 writer's volumes are judged by the formatter's own sweep; exporting
        // 2 GiB here would only slow the suite.
        if (!fat32) ExpectValidDisk(letter, "whole unit");
    }
    EXPECT_EQ(FormatVolume('Z'), 0);
}

TEST_F(RecordFormat, FormatVolumeWithoutACapacityIsZeroAndWritesNothing) {
    const auto d = add(Model::Older, 64 * 2048);
    bench().controller(d.id).clear_trace();
    // 0x25 is READ CAPACITY(10), so the formatter cannot learn the unit's size.
    bench().controller(d.id).add_fault({0x25, std::nullopt, 0, 0});
    EXPECT_EQ(FormatVolume(d.letters.front().letter), 0);
    EXPECT_TRUE(rw_commands(d).empty());
}

TEST_F(RecordFormat, ALabelGoesIntoTheRootDirectory) {
    const auto d = add(Model::Older, 100 * 2048);
    const char letter = d.letters.front().letter;
    {
        access::DiskFrame frame(letter, 1);
        ASSERT_EQ(MyFormat(&frame.record(), 0, 100 * 2048, 32, "DATA"), 1);
    }
    const auto image = scratch_ / "label.img";
    bench().export_unit(letter, image);
    // 16384 is 32 * 512, the byte offset of the volume that MyFormat was told to start at sector
    // 32.
    const ToolOutcome label = RunTool("mlabel -s -i " + Quoted(image.string() + "@@16384") + " ::");
    EXPECT_NE(label.output.find("DATA"), std::string::npos) << label.output;
}

}  // namespace
}  // namespace wqx::partition_test
