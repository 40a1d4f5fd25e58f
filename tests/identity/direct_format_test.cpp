// The direct sector path and the direct FAT32 formatter on the bench: the requests the
// device receives, the volume on the bench's disk as other systems' tools read it, the
// serial numbers, the root directory's read-back with injected faults.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/temp_dir.h"
#include "tests/identity/locked_record.h"
#include "tests/reserved/bench_layouts.h"
#include "access/access_state.h"
#include "wqx/identity.h"

namespace wqx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::Quoted;
using testsupport::RunTool;

// Runs the direct formatter and the pass-through calls against a simulated unit and judges them
// from two sides: the requests in the controller's trace and the sectors found on the unit
// afterwards. The fixture's format() clears the trace once it holds the letter's record, so
// commands() then returns that format's requests alone. Faults are added before the call they are
// meant for, because clearing the trace leaves them in place. A result of 0 means failure.
constexpr std::uint64_t kCapacity = 600 * 2048;  // 600 MiB: 8 sectors per cluster

// Copies `sectors` sectors from sector `first` of `from` into a new sparse file.
void CopySectors(const std::filesystem::path& from, std::uint64_t first, std::uint64_t sectors,
                 const std::filesystem::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    Bytes chunk(1 << 20);
    for (std::uint64_t done = 0; done < sectors * 512;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), sectors * 512 - done));
        ASSERT_EQ(::pread(in, chunk.data(), n, static_cast<off_t>(first * 512 + done)), static_cast<ssize_t>(n));
        // A chunk of zeros is skipped and stays a hole; the target was truncated on opening, so it
        // reads back as zeros.
        if (std::any_of(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n), [](auto b) { return b != 0; })) {
            ASSERT_EQ(::pwrite(out, chunk.data(), n, static_cast<off_t>(done)), static_cast<ssize_t>(n));
        }
        done += n;
    }
    // Skipped chunks at the end would leave the file short of the partition's stated length;
    // setting the size restores that tail.
    ASSERT_EQ(::ftruncate(out, static_cast<off_t>(sectors * 512)), 0);
    ::close(in);
    ::close(out);
}

class DirectFormat : public DeviceFixture {
protected:
    sim::BenchDevice add() { return add_with_layout(sim::Model::M4190, Layout(), kCapacity); }
    std::vector<sim::TraceEntry> commands(const sim::BenchDevice& d, std::uint8_t op = 0) {
        return Commands(bench(), d.id, op);
    }
    int format(const sim::BenchDevice& d, std::uint32_t first, std::uint32_t length, const char* label = "") {
        LockedRecord record(letter_of(d));
        bench().controller(d.id).clear_trace();
        return FormatFat32Direct(record.get(), first, length, 0, label);
    }
    // The boot sector lies 32 sectors into the run, behind the MBR track, and FAT32 keeps the
    // volume serial in its bytes 67 to 70. An empty read is passed on for the caller's size check
    // to catch.
    Bytes serial_of(const sim::BenchDevice& d, std::uint32_t first) {
        const Bytes boot = read_blocks(letter_of(d), first + 32, 1);
        return boot.empty() ? boot : Bytes(boot.begin() + 67, boot.begin() + 71);
    }
};

TEST_F(DirectFormat, VolumeOnTheBenchPassesTheValidators) {
    const sim::BenchDevice d = add();
    const auto n = static_cast<std::uint32_t>(kCapacity);
    ASSERT_NE(format(d, 0, n), 0);

    // Direct requests only: READ(10) / WRITE(10) of at most 128 sectors, 300 s, a data
    // phase of exactly the sectors the block names.
    const auto trace = commands(d);
    ASSERT_FALSE(trace.empty());
    for (const auto& e : trace) {
        ASSERT_TRUE(e.cdb[0] == 0x2A || e.cdb[0] == 0x28) << e.to_text();
        EXPECT_EQ(e.via, "sptd");
        EXPECT_EQ(e.timeout_seconds, 300u);
        EXPECT_EQ(e.length, CdbCount(e) * 512u);
        EXPECT_LE(CdbCount(e), 128u);
    }
    EXPECT_EQ(CdbLba(trace.front()), 0u);
    EXPECT_EQ(CdbCount(trace.front()), 32u);
    EXPECT_EQ(trace.back().cdb[0], 0x28);

    const testsupport::TempDir dir("wqx-direct-bench");
    bench().export_unit(letter_of(d), dir.path() / "unit.img");
    // The partition takes sectors 32 to n - 2: with n = 1228800 that is 1228767 sectors, and the
    // last sector, 1228799, stays outside. fsck.fat expects the volume at the start of its file,
    // hence the copy.
    CopySectors(dir.path() / "unit.img", 32, n - 33, dir.path() / "partition.img");
    const auto fsck = RunTool("fsck.fat -n " + Quoted(dir.path() / "partition.img"));
    EXPECT_EQ(fsck.status, 0) << fsck.output;
    // mtools takes a byte offset after @@: 32 sectors of 512 bytes are 16384.
    const auto info = RunTool("minfo -i " + Quoted((dir.path() / "unit.img").string() + "@@16384") + " ::");
    EXPECT_EQ(info.status, 0) << info.output;
    const auto sfdisk = RunTool("sfdisk -d " + Quoted(dir.path() / "unit.img"));
    EXPECT_TRUE(std::regex_search(sfdisk.output, std::regex("start=\\s*32, size=\\s*" + std::to_string(n - 33))))
        << sfdisk.output;
}

TEST_F(DirectFormat, EveryVolumeGetsItsOwnSerial) {
    const sim::BenchDevice d = add();
    ASSERT_NE(format(d, 0, 300000), 0);
    const Bytes first = serial_of(d, 0);
    ASSERT_NE(format(d, 0, 300000), 0);
    const Bytes second = serial_of(d, 0);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_NE(first, second);
    for (const Bytes& serial : {first, second}) EXPECT_EQ(std::count(serial.begin(), serial.end(), 0xFF), 0);
}

// The root cluster is the formatter's only read: a failed read-back is retried with a
// new write; the sixth failure ends the format.
TEST_F(DirectFormat, RootReadBackIsRetriedAfterAnInjectedFault) {
    const sim::BenchDevice d = add();
    struct Case {
        std::uint32_t faults;
        int result;
        std::size_t root_writes;
    };
    for (const Case c : {Case{1, 1, 2}, Case{6, 0, 6}}) {
        // The third value of a fault is how many matching requests pass first, the fourth how many
        // then fail.
        bench().controller(d.id).add_fault(sim::Fault{0x28, std::nullopt, 0, c.faults});
        EXPECT_EQ(format(d, 0, 300000) != 0 ? 1 : 0, c.result) << c.faults;
        const auto writes = commands(d, 0x2A);
        // A retry starts again with the root write, so the last write is the root's however many
        // retries there were. One fault gives two writes and two reads of it; six faults give six
        // of each and a failed format.
        const std::uint32_t root = CdbLba(writes.back());
        EXPECT_EQ(std::count_if(writes.begin(), writes.end(), [&](const auto& e) { return CdbLba(e) == root; }),
                  static_cast<std::ptrdiff_t>(c.root_writes))
            << c.faults;
        EXPECT_EQ(commands(d, 0x28).size(), c.root_writes) << c.faults;
        bench().controller(d.id).clear_faults();
    }
}

// The run is one sector short of the smallest that holds FAT32. The MBR track goes out before the
// format gives up, so a result of 0 does not mean an unchanged unit.
TEST_F(DirectFormat, RunTooShortForFat32GetsOnlyItsMbr) {
    const sim::BenchDevice d = add();
    EXPECT_EQ(format(d, 1000, 66613), 0);
    const auto trace = commands(d);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(CdbLba(trace[0]), 1000u);
    EXPECT_EQ(CdbCount(trace[0]), 32u);
}

TEST_F(DirectFormat, FailedWriteEndsTheFormat) {
    const sim::BenchDevice d = add();
    bench().controller(d.id).add_fault(sim::Fault{0x2A, std::nullopt, 1, 1});
    EXPECT_EQ(format(d, 0, 300000), 0);
    EXPECT_EQ(commands(d, 0x2A).size(), 2u);  // the MBR, then the failing reserved region
    // Unlike the root's read-back, a failed write is not tried again, so the format never reaches
    // the root.
    EXPECT_TRUE(commands(d, 0x28).empty());
}

TEST_F(DirectFormat, SingleRequestsAndRunsReachTheUnit) {
    const sim::BenchDevice d = add();
    LockedRecord record(letter_of(d));
    host().diagnostics().clear_output();
    bench().controller(d.id).clear_trace();
    const Bytes data = RandomBytes(130 * 512, 9);
    ASSERT_EQ(PassThroughWriteRun(record.get(), 4000, data.data(), 130 * 512, 0x2A, 0), 1);
    Bytes back(130 * 512);
    ASSERT_EQ(PassThroughReadRun(record.get(), 4000, back.data(), 130 * 512, 0x28, 0), 1);
    EXPECT_EQ(back, data);

    // 130 sectors exceed the 128 of one request, so each run splits in two: 128 sectors at 4000,
    // then 2 at 4128. Both writes precede both reads.
    const auto trace = commands(d);
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(CdbLba(trace[0]), 4000u);
    EXPECT_EQ(CdbCount(trace[0]), 128u);
    EXPECT_EQ(CdbLba(trace[1]), 4128u);
    EXPECT_EQ(CdbCount(trace[1]), 2u);
    EXPECT_EQ(trace[2].direction, sim::Direction::In);
    const std::string out = host().diagnostics().output();
    EXPECT_NE(out.find("SectorNumber = 4000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SectorNumber = 4128\n"), std::string::npos) << out;
    EXPECT_NE(out.find("11. success = 1 \n"), std::string::npos) << out;
    EXPECT_EQ(read_blocks(letter_of(d), 4000, 130), data);

    // Nothing is sent for 0 bytes or a part of a sector.
    bench().controller(d.id).clear_trace();
    EXPECT_EQ(PassThroughWriteRun(record.get(), 0, data.data(), 0, 0x2A, 0), 0);
    // 700 bytes are one sector and 188 bytes over; the length is refused whole, not rounded down
    // to the full sector.
    EXPECT_EQ(PassThroughWrite(record.get(), 0, data.data(), 700, 0x2A, 0), 0);
    EXPECT_EQ(PassThroughReadRun(record.get(), 0, back.data(), 513, 0x28, 0), 0);
    EXPECT_TRUE(commands(d).empty());
}

// A run whose middle piece fails is a failed read, though every piece is sent.
TEST_F(DirectFormat, ReadRunSendsEveryPieceAndReportsAFailedOne) {
    const sim::BenchDevice d = add();
    LockedRecord record(letter_of(d));
    bench().controller(d.id).clear_trace();
    bench().controller(d.id).add_fault(sim::Fault{0x28, std::nullopt, 1, 1});
    Bytes back(3 * 128 * 512);
    // 384 sectors make three requests. The third is still sent after the second fails, but the
    // result is 0.
    EXPECT_EQ(PassThroughReadRun(record.get(), 0, back.data(), static_cast<std::uint32_t>(back.size()), 0x28, 0), 0);
    EXPECT_EQ(commands(d, 0x28).size(), 3u);

    bench().controller(d.id).add_fault(sim::Fault{0x2A, std::nullopt, 1, 1});
    EXPECT_EQ(PassThroughWriteRun(record.get(), 0, back.data(), static_cast<std::uint32_t>(back.size()), 0x2A, 0), 0);
    // A write run, by contrast, stops at its first failed piece. The trace still holds the earlier
    // reads, which the opcode filter leaves out.
    EXPECT_EQ(commands(d, 0x2A).size(), 2u);
}

TEST_F(DirectFormat, LegacySystemAnswersNoDirectRequest) {
    restart(sim::OsFamily::Legacy);
    access::reset();
    const sim::BenchDevice d = add();
    LockedRecord record(letter_of(d));
    // Rules out a letter that failed to open as the reason for the 0 below.
    ASSERT_TRUE(record.opened());
    bench().controller(d.id).clear_trace();
    EXPECT_EQ(FormatFat32Direct(record.get(), 0, 300000, 0, ""), 0);
    EXPECT_TRUE(commands(d, 0x2A).empty());
}

}  // namespace
}  // namespace wqx::test
