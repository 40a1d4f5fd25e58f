// The Aspi facet: the legacy family's adapter library over the plugged devices.
#include <gtest/gtest.h>

#include "tests/support/bench_fixture.h"

namespace wqx::sim {
namespace {

// Sends SCSI commands to bench devices through the ASPI library calls and compares the answers
// with the device's own trace. A test loads the library for a module handle, builds a request with
// srb(), passes both to send_command and reads status and sense back from the request. Adapter
// numbers stand for plugged devices in plug order, and the LUN picks the unit inside one.
// Adapters, events and traces all belong to the fixture's host and bench, so plugging through the
// bench changes what the library reports.
class AspiTest : public BenchFixture {
protected:
    // The fixture's host must be switched first, as load_library returns 0 on the other two
    // families.
    void SetUp() override { restart(OsFamily::Legacy); }

    host::Aspi& aspi() { return host().aspi(); }

    // Builds a request that borrows the caller's buffer, so the vector must outlive the send and
    // must not be resized before it. SRB_CDBLen is fixed at 12 whatever the size of cdb: a longer
    // command is copied whole, but only its first 12 bytes are meant for the device. Pass 0 as the
    // event when nothing waits for completion.
    host::AspiExecRequest srb(std::uint8_t adapter, std::uint8_t lun, std::vector<std::uint8_t> cdb, std::uint8_t flags,
                              std::vector<std::uint8_t>& data, host::Handle event) {
        host::AspiExecRequest r;
        r.SRB_Cmd = host::kAspiExecCommand;
        r.SRB_HaId = adapter;
        r.SRB_Flags = flags;
        r.SRB_Lun = lun;
        r.SRB_BufLen = static_cast<std::uint32_t>(data.size());
        r.SRB_BufPointer = data.data();
        r.SRB_SenseLen = 14;
        r.SRB_CDBLen = 12;
        r.SRB_PostProc = event;
        std::copy(cdb.begin(), cdb.end(), r.CDBByte);
        return r;
    }

    // READ CAPACITY(10) through adapter/LUN: the block size, 0 on failure.
    std::uint32_t block_size(host::Handle module, std::uint8_t adapter, std::uint8_t lun) {
        std::vector<std::uint8_t> answer(8);
        auto r = srb(adapter, lun, {0x25}, host::kAspiFlagDataIn, answer, 0);
        // READ CAPACITY(10) is a ten-byte command, so the helper's length of 12 is replaced.
        r.SRB_CDBLen = 10;
        if (aspi().send_command(module, r) != host::kAspiStatusCompleted) return 0;
        // The block length is big-endian in bytes 4 to 7 of the answer, and the low two bytes are
        // enough here: 0x08, 0x00 gives 8 << 8 | 0 = 2048.
        return std::uint32_t{answer[6]} << 8 | answer[7];
    }
};

TEST_F(AspiTest, TheLibraryExistsOnlyOnTheLegacyFamily) {
    for (OsFamily os : {OsFamily::Nt, OsFamily::Vista}) {
        restart(os);
        EXPECT_EQ(aspi().load_library("wnaspi32.dll"), 0u) << os_family_name(os);
    }
    restart(OsFamily::Legacy);
    EXPECT_EQ(aspi().load_library("other.dll"), 0u);
    // The name matches in any case and, as the next load shows, also without its extension.
    const host::Handle m = aspi().load_library("WNASPI32.DLL");
    ASSERT_NE(m, 0u);
    EXPECT_EQ(aspi().load_library("wnaspi32"), m);  // the same module, counted twice
    EXPECT_TRUE(aspi().has_entry(m, "GetASPI32SupportInfo"));
    EXPECT_TRUE(aspi().has_entry(m, "SendASPI32Command"));
    EXPECT_FALSE(aspi().has_entry(m, "GetASPI32Buffer"));

    // Two loads need two frees: after the first the entry points are still there, after the second
    // the handle is dead.
    aspi().free_library(m);
    EXPECT_TRUE(aspi().has_entry(m, "SendASPI32Command"));
    aspi().free_library(m);
    EXPECT_FALSE(aspi().has_entry(m, "SendASPI32Command"));
}

TEST_F(AspiTest, OneAdapterPerPluggedDeviceInPlugOrder) {
    const host::Handle m = aspi().load_library("wnaspi32.dll");
    // The low byte is the number of adapters and the byte above it the status. The library is
    // loaded before any device exists, so the later count of 3 shows that it is worked out at each
    // call.
    EXPECT_EQ(aspi().support_info(m) & 0xFF, 0u);

    const BenchDevice first = add_device();
    const BenchDevice cd = add_cdrom_device();
    const BenchDevice third = add_device();
    EXPECT_EQ(aspi().support_info(m) & 0xFF, 3u);
    EXPECT_EQ(aspi().support_info(m) >> 8 & 0xFF, host::kAspiStatusCompleted);

    // The request's LUN selects the unit: the CD-ROM unit answers 2,048-byte blocks.
    EXPECT_EQ(block_size(m, 0, 0), 512u);
    EXPECT_EQ(block_size(m, 1, 0), 2048u);
    EXPECT_EQ(block_size(m, 1, 1), 512u);
    EXPECT_EQ(block_size(m, 2, 0), 512u);
    EXPECT_EQ(block_size(m, 3, 0), 0u);  // no such adapter

    // Adapters follow the plug order, not the device numbers.
    bench().unplug(first.id);
    bench().plug(first.id);
    // The order is now CD-ROM device, third, first, so adapter 0 answers with the CD-ROM's
    // 2,048-byte blocks.
    EXPECT_EQ(block_size(m, 0, 0), 2048u);
    const auto trace = bench().controller(third.id).trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().via, "aspi");
    (void)cd;
    aspi().free_library(m);
}

TEST_F(AspiTest, CompletionSetsStatusSignalsTheEventAndCarriesSense) {
    const BenchDevice d = add_device();
    const host::Handle m = aspi().load_library("wnaspi32.dll");
    const host::Handle event = aspi().create_event();
    ASSERT_NE(event, 0u);
    EXPECT_FALSE(aspi().wait_event(event, 100));  // not signalled yet: runs out in virtual time
    // The wait is recorded on the host's clock instead of being slept through, so the test can
    // check its exact length.
    EXPECT_EQ(host().clock().sleeps(), (std::vector<std::uint32_t>{100}));

    // Bytes past SRB_CDBLen never reach the device (which refuses a CID read with
    // anything in bytes 12-15).
    std::vector<std::uint8_t> data(512);
    // Byte 12 is 7 and bytes 13 to 15 are 9, all beyond the length of 12. The trace must show them
    // as zeros in a 16-byte command.
    auto r = srb(0, 0, {0xF0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 7, 9, 9, 9}, host::kAspiFlagDataIn, data, event);
    EXPECT_EQ(aspi().send_command(m, r), host::kAspiStatusCompleted);
    EXPECT_EQ(r.SRB_Status, host::kAspiStatusCompleted);
    EXPECT_TRUE(aspi().wait_event(event, 0));
    EXPECT_TRUE(aspi().wait_event(event, 0));  // manual reset: stays signalled
    auto trace = bench().controller(d.id).trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().cdb, (std::vector<std::uint8_t>{0xF0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(trace.back().via, "aspi");

    // The event is still set from the first command. Left that way, the last wait would succeed
    // even if the failed command never signalled.
    aspi().reset_event(event);
    EXPECT_FALSE(aspi().wait_event(event, 0));
    std::vector<std::uint8_t> none;
    auto bad = srb(0, 0, {0xFF}, host::kAspiFlagDataIn, none, event);
    EXPECT_EQ(aspi().send_command(m, bad), host::kAspiStatusError);
    EXPECT_EQ(bad.SRB_Status, host::kAspiStatusError);
    // Target status 2 is CHECK CONDITION, which tells the caller that the sense bytes hold the
    // reason.
    EXPECT_EQ(bad.SRB_TargStat, 2);
    EXPECT_EQ(bad.SenseArea[2], 0x05);   // illegal request
    EXPECT_EQ(bad.SenseArea[12], 0x20);  // invalid opcode
    // A failed command signals its event too, so a caller that waits for completion does not hang.
    EXPECT_TRUE(aspi().wait_event(event, 0));

    aspi().close_event(event);
    EXPECT_FALSE(aspi().wait_event(event, 0));
    aspi().free_library(m);
}

TEST_F(AspiTest, AddressingErrorsAreNotCompletions) {
    add_device();
    const host::Handle m = aspi().load_library("wnaspi32.dll");
    std::vector<std::uint8_t> answer(36);
    struct Case {
        const char* what;
        void (*spoil)(host::AspiExecRequest&);
    };
    // Each case spoils one field of a request that is otherwise valid. With a single device only
    // adapter 0 exists, and 17 is one byte more than the longest command.
    const Case cases[] = {
        {"adapter", [](host::AspiExecRequest& r) { r.SRB_HaId = 1; }},
        {"target", [](host::AspiExecRequest& r) { r.SRB_Target = 1; }},
        {"command code", [](host::AspiExecRequest& r) { r.SRB_Cmd = 1; }},
        {"command length", [](host::AspiExecRequest& r) { r.SRB_CDBLen = 17; }},
    };
    for (const Case& c : cases) {
        auto r = srb(0, 0, {0x12, 0, 0, 0, 36}, host::kAspiFlagDataIn, answer, 0);
        c.spoil(r);
        const auto status = aspi().send_command(m, r);
        EXPECT_NE(status, host::kAspiStatusCompleted) << c.what;
        // Pending would make a caller wait for a completion that never comes, so these refusals
        // must be final at once.
        EXPECT_NE(status, host::kAspiStatusPending) << c.what;
        EXPECT_EQ(r.SRB_Status, status) << c.what;
    }
    aspi().free_library(m);
    auto r = srb(0, 0, {0x12, 0, 0, 0, 36}, host::kAspiFlagDataIn, answer, 0);
    EXPECT_NE(aspi().send_command(m, r), host::kAspiStatusCompleted);  // library unloaded
}

}  // namespace
}  // namespace wqx::sim
