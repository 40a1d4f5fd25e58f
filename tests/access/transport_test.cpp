// The command transport: dispatch, the pass-through forms and the ASPI request.
#include <functional>

#include "access/access_fixture.h"
#include "access/command_block.h"
#include "access/diagnostics.h"
#include "access/discovery.h"
#include "access/query_transport.h"
#include "access/transport.h"
#include "access/volume_lock.h"
#include "wqx/access.h"

namespace wqx::test {
namespace {

// The tests push command blocks through access::SCSICommandProcess and the functions beneath it,
// then read the simulated device's trace to see what arrived. TransportTest opens and locks drive
// D and expects requests marked "spt"; AspiTransportTest restarts the host as the legacy family
// and expects "aspi", where the record's library handle and adapter number choose the device. Both
// fixtures clear the trace at the end of their set-up, so a count taken in a test holds the test's
// own commands. Par and Write10 build the one-block read and write that most cases send.
CommandBlock Par() { return access::VendorCommand(access::kOpVendorRead, 0x04, 1); }

// Starts from a zeroed block, so bytes not set here go out as zero. The count of one block fits
// the 512-byte buffers the tests pass along with it.
CommandBlock Write10(std::uint32_t lba) {
    CommandBlock cb{};
    cb.bytes[0] = access::kOpWrite10;
    access::SetAddress(cb, lba);
    access::SetTransferLength(cb, 1);
    return cb;
}

class TransportTest : public AccessTest {
protected:
    void SetUp() override {
        AccessTest::SetUp();
        device_ = add(Model::M4190);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // record that was not opened; TearDown still runs.
        ASSERT_EQ(access::OpenSpecificWQXDisk(record_, 'D'), 1);
        access::LockWQXDisk(record_, 0);
        // Opening a drive sends commands of its own. Without this the tests that look at sent[0]
        // or expect exactly one command would see those first.
        clear_trace(device_);
        clear_debug();
    }
    void TearDown() override {
        // The reverse of the set-up: unlock while the record's handle is still open, then close
        // it, and leave the bench to the base class last.
        access::UnLockWQXDisk(record_, 0);
        access::CloseWQXDisk(record_);
        AccessTest::TearDown();
    }

    BenchDevice device_;
    DiskInfo record_{};
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(2048);
};

TEST_F(TransportTest, RefusesWithoutSending) {
    const struct {
        const char* name;
        const DiskInfo* record;
        int mode;
    } cases[] = {{"null record", nullptr, access::kModeDataIn}, {"mode 0", &record_, 0}, {"mode 3", &record_, 3}};
    for (const auto& c : cases) {
        // The pointer form of the call is used here because the reference form cannot express a
        // null record.
        EXPECT_EQ(access::SCSICommandProcess(c.record, c.mode, Par(), buffer_.data(), 512), 0) << c.name;
    }
    // Looked at once, after the loop: a command sent by any of the three cases would still be in
    // the trace.
    EXPECT_TRUE(commands(device_).empty());
}

TEST_F(TransportTest, ClosedVolumeSendsNothingAndSaysSo) {
    // A copy loses its handle, while record_ keeps the real one that TearDown has to unlock and
    // close.
    DiskInfo closed = record_;
    closed.hDisk = host::kInvalidHandle;
    EXPECT_EQ(access::SCSICommandProcess(closed, access::kModeDataIn, Par(), std::span(buffer_).first(512)), 0);
    EXPECT_EQ(access::SCSICommandProcess(closed, access::kModeDataOut, Write10(100), std::span(buffer_).first(512)), 0);
    EXPECT_TRUE(commands(device_).empty());
    // The debug text has piled up over both calls, so each message is searched for instead of
    // comparing the whole output.
    EXPECT_NE(debug().find("Read Fail!!"), std::string::npos);
    EXPECT_NE(debug().find("SCSICommandWrite fail!\n"), std::string::npos);
    EXPECT_NE(debug().find("Write Fail!!"), std::string::npos);
}

TEST_F(TransportTest, RefusedCommandFails) {
    // The two bytes are the start of Par's block, F0 04, so the fault hits exactly the command
    // sent next.
    fail(device_, 0xF0, 0x04);
    EXPECT_EQ(access::SCSICommandProcess(record_, access::kModeDataIn, Par(), std::span(buffer_).first(512)), 0);
    // The system's error code in hexadecimal, then the dispatcher's text.
    const std::string code = access::Format("%02X", host().plug_and_play().last_error());
    // A last error of zero would format as "00" and the comparison below could still succeed; this
    // makes sure an error was really recorded.
    EXPECT_NE(code, "00");
    // The whole output can be compared because SetUp emptied it and one call was made since. An
    // error code of 5, for example, would give "05Read Fail!!".
    EXPECT_EQ(debug(), code + "Read Fail!!");
    fail(device_, access::kOpWrite10, std::nullopt);
    EXPECT_EQ(access::SCSICommandProcess(record_, access::kModeDataOut, Write10(100), std::span(buffer_).first(512)),
              0);
    EXPECT_NE(debug().find("Write Fail!!"), std::string::npos);
}

// A refusal is kept with what the unit answered until it is taken; a command that
// succeeds after it leaves it, one that never reaches a unit adds nothing.
TEST_F(TransportTest, TheLastRefusalKeepsTheUnitsAnswerUntilTaken) {
    WQXTakeDeviceRefusal(nullptr);
    CommandBlock unknown{};
    unknown.bytes[0] = 0xFF;
    EXPECT_EQ(access::SCSICommandProcess(record_, access::kModeDataIn, unknown, std::span(buffer_).first(512)), 0);
    EXPECT_EQ(access::SCSICommandProcess(record_, access::kModeDataIn, Par(), std::span(buffer_).first(512)), 1);
    DiskInfo closed = record_;
    closed.hDisk = host::kInvalidHandle;
    EXPECT_EQ(access::SCSICommandProcess(closed, access::kModeDataIn, Par(), std::span(buffer_).first(512)), 0);

    WQX_DEVICE_REFUSAL refusal{};
    ASSERT_EQ(WQXTakeDeviceRefusal(&refusal), 1);
    EXPECT_EQ(refusal.status, 0x02);
    EXPECT_EQ(refusal.sense_key, 0x05);
    EXPECT_EQ(refusal.asc, 0x20);
    EXPECT_EQ(refusal.ascq, 0x00);
    EXPECT_EQ(WQXTakeDeviceRefusal(&refusal), 0) << "taken once";

    fail(device_, 0xF0, 0x04);
    EXPECT_EQ(access::SCSICommandProcess(record_, access::kModeDataIn, Par(), std::span(buffer_).first(512)), 0);
    ASSERT_EQ(WQXTakeDeviceRefusal(&refusal), 1);
    EXPECT_EQ(refusal.sense_key, 0x04) << "an injected fault is a hardware error";
    EXPECT_EQ(refusal.asc, 0x44);
}

TEST_F(TransportTest, EachTransportSendsItsForm) {
    // The single-form functions take the bare handle, whereas the query functions take the port
    // derived from the record.
    const host::Handle disk = record_.hDisk;
    std::uint8_t* data = buffer_.data();
    const struct {
        const char* name;
        // The functions differ in signature and result, so each row wraps its call and reduces the
        // answer to success or failure.
        std::function<bool()> call;
        sim::Direction direction;
        std::uint32_t length;
        std::uint32_t timeout;
        bool buffered;
    } cases[] = {
        {"read", [&] { return access::SCSICommandRead(disk, 0, Par(), data, 512) != 0; }, sim::Direction::In, 512, 5,
         false},
        {"read lun", [&] { return access::SCSICommandReadLun(disk, 0, Par(), data, 512, 0) != 0; }, sim::Direction::In,
         512, 2, false},
        {"write", [&] { return access::SCSICommandWrite(disk, 0, Write10(100), data, 512) != 0; }, sim::Direction::Out,
         512, 300, false},
        {"capacity", [&] { return access::ReadCapacity(0, 0, 0, disk, 0) != 0; }, sim::Direction::In, 8, 2, true},
        {"query read", [&] { return access::QueryRead(access::PortOf(record_), Par(), std::span(buffer_).first(512)); },
         sim::Direction::In, 512, 300, false},
        {"query write",
         [&] { return access::QueryWrite(access::PortOf(record_), Write10(100), std::span(buffer_).first(512)); },
         sim::Direction::Out, 512, 300, false},
    };
    for (const auto& c : cases) {
        // Cleared for each row, since the checks below expect exactly one command and look at the
        // first entry.
        clear_trace(device_);
        EXPECT_TRUE(c.call()) << c.name;
        const auto sent = commands(device_);
        // Fatal, because sent[0] does not exist in an empty trace.
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].via, "spt") << c.name;
        EXPECT_EQ(sent[0].direction, c.direction) << c.name;
        EXPECT_EQ(sent[0].length, c.length) << c.name;
        EXPECT_EQ(sent[0].timeout_seconds, c.timeout) << c.name;
        EXPECT_EQ(sent[0].buffered, c.buffered) << c.name;
        // All forms carry the full 16-byte block, even where the command itself is shorter, such
        // as the ten-byte write.
        EXPECT_EQ(sent[0].cdb.size(), 16u) << c.name;
        // The direct request is flushed after the command; the buffered one is not.
        EXPECT_EQ(notes(device_, true), c.buffered ? std::vector<std::string>{} : std::vector<std::string>{"flush"})
            << c.name;
    }
}

TEST_F(TransportTest, AllSixteenBytesReachTheDevice) {
    CommandBlock cb = Par();
    // Bytes 12 to 15 become AC, AD, AE and AF. Four different values would show a byte that was
    // dropped or moved, which zeros would not.
    for (int i = 12; i < 16; ++i) cb.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    access::SCSICommandProcess(record_, access::kModeDataIn, cb, std::span(buffer_).first(512));
    const auto sent = commands(device_);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(CdbMatches(sent[0].cdb, "F0 04 00 00 00 00 00 00 00 00 00 01 AC AD AE AF")) << CdbText(sent[0].cdb);
}

TEST_F(TransportTest, ReadCapacityAnswersTheLastBlock) {
    const auto units = bench().controller(device_.id).units();
    ASSERT_FALSE(units.empty());
    // The command answers the address of the last block, one less than the number of blocks: a
    // unit of 131072 blocks gives 131071.
    EXPECT_EQ(access::ReadCapacity(0, 0, 0, record_.hDisk, 0), units[0].main.length - 1);
    // Zero is the failure answer, here with neither an ASPI module nor a valid handle, and below
    // when the device refuses the command.
    EXPECT_EQ(access::ReadCapacity(0, 0, 0, host::kInvalidHandle, 0), 0u);
    fail(device_, access::kOpReadCapacity, std::nullopt);
    EXPECT_EQ(access::ReadCapacity(0, 0, 0, record_.hDisk, 0), 0u);
}

// A record carries a command only through the handle of the transport its system chose:
// the volume on the current family, the adapter library on the legacy one; and only the
// volume carries the direct sector request.
TEST_F(AccessTest, EachSystemsTransportSendsThroughItsOwnHandle) {
    const struct {
        OsFamily os;
        bool volume_opens, library_opens, direct;
    } cases[] = {{OsFamily::Nt, true, false, true}, {OsFamily::Legacy, false, true, false}};
    for (const auto& c : cases) {
        restart(c.os);
        access::EnumerateWQXDisks();
        DiskInfo volume_only = access::EmptyDiskInfo();
        volume_only.hDisk = 5;
        DiskInfo library_only = access::EmptyDiskInfo();
        library_only.hAspiLibrary = 5;
        const access::Transport& transport = access::ActiveTransport();
        EXPECT_EQ(transport.IsOpen(volume_only), c.volume_opens) << static_cast<int>(c.os);
        EXPECT_EQ(transport.IsOpen(library_only), c.library_opens) << static_cast<int>(c.os);
        EXPECT_EQ(transport.CarriesDirectRequests(), c.direct) << static_cast<int>(c.os);
    }
}

// The legacy family reaches its devices through the ASPI layer: one adapter per device,
// addressed by the selected device-table entry.
class AspiTransportTest : public AccessTest {
protected:
    void SetUp() override {
        AccessTest::SetUp();
        // The restart comes before the devices are added and enumerated, so both happen under the
        // legacy family.
        restart(OsFamily::Legacy);
        // The order of adding settles the addresses: first_ answers on adapter 0 and second_ on
        // adapter 1.
        first_ = add(Model::M4190);
        second_ = add(Model::Older);
        access::EnumerateWQXDisks();  // the legacy family: AspiMode
        // The dispatcher's choice of ASPI depends on this library-wide state, so the tests have no
        // meaning if the enumeration did not set it.
        ASSERT_EQ(access::state().AspiMode.load(), 1);
        clear_trace(first_);  // the enumeration's own INQUIRYs
        clear_trace(second_);
        // The fixture holds its own module handle, lends it to record_ and frees it in TearDown.
        module_ = host().aspi().load_library("wnaspi32.dll");
        ASSERT_NE(module_, 0u);
        record_.hAspiLibrary = module_;
        select(0, 0);
    }
    void TearDown() override {
        host().aspi().free_library(module_);
        AccessTest::TearDown();
    }

    // Overwrites one entry of the shared device table with a record that has just its adapter
    // filled in, and makes that entry the current one. Tests use it to set the table and the
    // record at odds.
    void select(int index, std::uint8_t adapter) {
        DiskInfo entry{};
        entry.AdapterId = adapter;
        access::set_device_entry(static_cast<std::size_t>(index), entry);
        access::state().CurrentDeviceIndex = index;
    }

    BenchDevice first_, second_;
    host::Handle module_ = 0;
    DiskInfo record_ = access::EmptyDiskInfo();
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(2048);
};

TEST_F(AspiTransportTest, SendsTwelveByteBlocksToTheRecordsAdapter) {
    CommandBlock cb = Par();
    cb.bytes[14] = 0x77;  // beyond the declared twelve bytes: the device never sees it
    ASSERT_EQ(access::SCSICommandProcess(record_, access::kModeDataIn, cb, std::span(buffer_).first(512)), 1);
    auto sent = commands(first_);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].via, "aspi");
    // The block stops after the count in byte 11, so the 0x77 placed in byte 14 is absent.
    EXPECT_TRUE(CdbMatches(sent[0].cdb, "F0 04 00 00 00 00 00 00 00 00 00 01")) << CdbText(sent[0].cdb);
    EXPECT_TRUE(commands(second_).empty());

    // The record addresses its own device in both directions, whatever entry is selected.
    record_.AdapterId = 1;
    // The table now says adapter 0 and the record says 1. A dispatcher that followed the table
    // would reach first_ instead.
    select(0, 0);
    ASSERT_EQ(access::SCSICommandProcess(record_, access::kModeDataOut, Write10(100), std::span(buffer_).first(512)),
              1);
    ASSERT_EQ(access::SCSICommandProcess(record_, access::kModeDataIn, Par(), std::span(buffer_).first(512)), 1);
    sent = commands(second_);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].direction, sim::Direction::Out);
    // This trace was not cleared, so the one command is the read from the start of the test;
    // neither later call came here.
    EXPECT_EQ(commands(first_).size(), 1u);
}

TEST_F(AspiTransportTest, ReadLunCarriesTheRecordsLun) {
    record_.Lun = 1;
    // A flat layout answers every LUN.
    EXPECT_EQ(access::SCSICommandProcess(record_, access::kModeDataIn, Par(), std::span(buffer_).first(512)), 1);
    const auto sent = commands(first_);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].lun, 1);
}

TEST_F(AspiTransportTest, ReportsWhatTheAdapterCouldNotComplete) {
    const struct {
        const char* name;
        // The change runs inside the loop, after the reset, and works on the fixture's members
        // through the captured this.
        std::function<void()> arrange;
    } cases[] = {
        {"device refuses", [&] { fail(first_, 0xF0, 0x04); }},
        {"no library", [&] { record_.hAspiLibrary = 0; }},
        {"adapter without device", [&] { record_.AdapterId = 7; }},
    };
    for (const auto& c : cases) {
        // Adapter, library handle and injected faults are all put back first, so each case fails
        // for its own reason and not for one left over. Adapter 7, for instance, has no device
        // because just 0 and 1 are taken.
        record_.AdapterId = 0;
        record_.hAspiLibrary = module_;
        bench().controller(first_.id).clear_faults();
        c.arrange();
        EXPECT_EQ(access::SCSICommandProcess(record_, access::kModeDataIn, Par(), std::span(buffer_).first(512)), 0)
            << c.name;
    }
}

TEST_F(AspiTransportTest, ReadCapacityUsesTheGivenAdapter) {
    const auto units = bench().controller(second_.id).units();
    // The invalid handle rules out the pass-through way, and the table still selects adapter 0
    // from SetUp, so a right answer must come from the module and adapter given as arguments.
    EXPECT_EQ(access::ReadCapacity(module_, 1, 0, host::kInvalidHandle, 0), units[0].main.length - 1);
    const auto sent = commands(second_);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(CdbMatches(sent[0].cdb, "25"));
    // No device sits on adapter 5, which gives the same zero as a failed command.
    EXPECT_EQ(access::ReadCapacity(module_, 5, 0, host::kInvalidHandle, 0), 0u);
}

}  // namespace
}  // namespace wqx::test
