// The Volumes facet: handles, pass-through requests into the controllers, locks.
#include <gtest/gtest.h>

#include "tests/support/bench_fixture.h"

namespace wqx::sim {
namespace {

class VolumesTest : public BenchFixture {
protected:
    host::Volumes& volumes() { return host().volumes(); }

    static host::PassThrough request(std::vector<std::uint8_t> cdb, host::DataDirection direction,
                                     std::vector<std::uint8_t>& data) {
        host::PassThrough r;
        // The command bytes are copied, but the buffer below is only pointed to. The caller's
        // vector must therefore outlive the send and must not be resized before it. The command
        // length keeps its default unless a test sets it.
        std::copy(cdb.begin(), cdb.end(), r.cdb);
        r.direction = direction;
        r.buffer = data.data();
        r.length = static_cast<std::uint32_t>(data.size());
        return r;
    }

    bool inquiry(host::Handle h) {
        // Serves as a probe for whether a handle still reaches its unit. The 36 in the command is
        // the allocation length and matches the size of the buffer.
        std::vector<std::uint8_t> answer(36);
        auto r = request({0x12, 0, 0, 0, 36, 0}, host::DataDirection::In, answer);
        return volumes().send(h, r);
    }

    std::vector<std::string> notes(std::uint32_t id) {
        std::vector<std::string> out;
        for (const auto& e : bench().controller(id).trace())
            if (!e.note.empty()) out.push_back(e.note);
        return out;
    }
};

TEST_F(VolumesTest, OpenGivesHandlesOnlyForLettersWithAUnit) {
    add_device();
    // C has no unit on the bench, so it cannot be opened here even though the System facet reports
    // it as a fixed drive.
    for (char letter : {'C', 'E', 'Q', '?'}) EXPECT_EQ(volumes().open(letter), host::kInvalidHandle) << letter;
    const host::Handle a = volumes().open('D');
    const host::Handle b = volumes().open('d');
    EXPECT_NE(a, host::kInvalidHandle);
    EXPECT_NE(a, 0u);
    // Each open gives a handle of its own, even for the same unit. Closing one must leave the
    // other working, as the inquiries below check.
    EXPECT_NE(a, b);
    EXPECT_TRUE(inquiry(a));
    EXPECT_TRUE(inquiry(b));
    volumes().close(a);
    EXPECT_FALSE(inquiry(a));
    EXPECT_TRUE(inquiry(b));
    volumes().close(b);
}

TEST_F(VolumesTest, EveryPassThroughFieldReachesTheDeviceTrace) {
    const BenchDevice d = add_cdrom_device();  // D CD-ROM on LUN 0, E disk on LUN 1
    struct Case {
        char letter;
        std::vector<std::uint8_t> cdb;
        // May be larger than the number of bytes listed in cdb; the remaining bytes are then sent
        // as zeros.
        std::uint8_t cdb_length;
        std::uint32_t length;
        std::uint32_t timeout;
        bool buffered;
        // The LUN expected in the trace, which follows from the letter: 0 for D and 1 for E.
        std::uint8_t lun;
    };
    const Case cases[] = {
        {'E', {0x12, 0, 0, 0, 36}, 16, 36, 2, true, 1},
        {'D', {0x25}, 16, 8, 2, true, 0},
        {'E', {0x28, 0, 0, 0, 0, 9, 0, 0, 1}, 10, 512, 5, false, 1},
        {'E', {0xF0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 7}, 16, 512, 300, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.letter << " op " << int{c.cdb[0]});
        // Emptied for each case, so that exactly one entry is expected afterwards. That also
        // requires opening and closing the volume to leave no entries of their own.
        bench().controller(d.id).clear_trace();
        // Moves the virtual clock so that each case has its own time. Nothing advances it between
        // the send and the check, so the entry's time must equal the current one exactly.
        host().clock().advance(1234);
        std::vector<std::uint8_t> data(c.length);
        auto r = request(c.cdb, host::DataDirection::In, data);
        r.cdb_length = c.cdb_length;
        r.timeout_seconds = c.timeout;
        r.buffered = c.buffered;
        r.lun = 7;  // the volume decides the LUN, not the request
        const host::Handle h = volumes().open(c.letter);
        ASSERT_TRUE(volumes().send(h, r));
        EXPECT_EQ(r.scsi_status, 0);
        volumes().close(h);

        const auto trace = bench().controller(d.id).trace();
        ASSERT_EQ(trace.size(), 1u);
        const TraceEntry& e = trace[0];
        std::vector<std::uint8_t> cdb = c.cdb;
        // Pads the listed bytes to the length sent: {0x25} becomes 16 bytes, and the nine bytes of
        // the read become 10.
        cdb.resize(c.cdb_length);
        EXPECT_EQ(e.cdb, cdb);
        EXPECT_EQ(e.lun, c.lun);
        EXPECT_EQ(e.length, c.length);
        EXPECT_EQ(e.direction, Direction::In);
        EXPECT_EQ(e.timeout_seconds, c.timeout);
        EXPECT_EQ(e.buffered, c.buffered);
        EXPECT_EQ(e.via, "spt");
        EXPECT_EQ(e.host_time_ms, host().clock().now_ms());
        EXPECT_TRUE(e.good);
    }
}

TEST_F(VolumesTest, DataMovesInPlaceBothWays) {
    add_cdrom_device();
    std::vector<std::uint8_t> disk(1024), cd(2048);
    // The two patterns differ at every index, so data that ended up on the wrong unit could not
    // pass for the right one.
    for (std::size_t i = 0; i < disk.size(); ++i) disk[i] = static_cast<std::uint8_t>(i * 3);
    for (std::size_t i = 0; i < cd.size(); ++i) cd[i] = static_cast<std::uint8_t>(i * 5 + 1);
    ASSERT_TRUE(write_blocks('E', 10, disk));
    ASSERT_TRUE(write_blocks('D', 3, cd, 2048));
    // The disk counts blocks of 512 bytes and the CD-ROM blocks of 2048, so 1024 bytes are two
    // blocks here and 2048 bytes are one block below.
    EXPECT_EQ(read_blocks('E', 10, 2), disk);
    EXPECT_EQ(read_blocks('D', 3, 1, 2048), cd);
}

TEST_F(VolumesTest, ARefusedCommandFailsTheSendWithItsSense) {
    const BenchDevice d = add_device();
    bench().controller(d.id).add_fault(Fault{0x28, std::nullopt, 0, 1});
    // Addresses start at 0, so the sector count itself is the first address past the end.
    const auto last = static_cast<std::uint32_t>(d.identity.capacity_sectors);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> cdb;
        host::DataDirection direction;
        std::uint32_t length;
        Sense sense;
    };
    // The order matters: the fault hits the first 0x28 command, so its case has to come before the
    // read past the end. The other way round, that read would use up the fault and report the
    // wrong sense.
    const Case cases[] = {
        {"unknown opcode", {0xFF}, host::DataDirection::In, 0, sense::kInvalidOpcode},
        {"injected fault", {0x28, 0, 0, 0, 0, 0, 0, 0, 1}, host::DataDirection::In, 512, sense::kHardwareError},
        {"past the end", BenchFixture::rw10(0x28, last, 1), host::DataDirection::In, 512, sense::kLbaOutOfRange},
        {"wrong direction", {0x2A, 0, 0, 0, 0, 0, 0, 0, 1}, host::DataDirection::In, 512, sense::kInvalidFieldInCdb},
    };
    const host::Handle h = volumes().open('D');
    for (const Case& c : cases) {
        std::vector<std::uint8_t> data(c.length);
        auto r = request(c.cdb, c.direction, data);
        EXPECT_FALSE(volumes().send(h, r)) << c.what;
        // A refused command still fills in the request: status 2 is CHECK CONDITION, and the sense
        // fields say why. Callers should read them after a false result.
        EXPECT_EQ(r.scsi_status, 2) << c.what;
        EXPECT_EQ((Sense{r.sense_key, r.asc, r.ascq}), c.sense) << c.what;
    }
    // The fault was for one command: the same read now succeeds.
    std::vector<std::uint8_t> data(512);
    auto r = request({0x28, 0, 0, 0, 0, 0, 0, 0, 1}, host::DataDirection::In, data);
    EXPECT_TRUE(volumes().send(h, r));
    EXPECT_EQ(r.scsi_status, 0);
    volumes().close(h);
}

TEST_F(VolumesTest, AHandleOutlivingItsDeviceFailsCleanly) {
    const BenchDevice first = add_device();
    const host::Handle h = volumes().open('D');
    ASSERT_TRUE(inquiry(h));

    bench().unplug(first.id);
    EXPECT_FALSE(inquiry(h));
    EXPECT_FALSE(volumes().lock(h));
    EXPECT_FALSE(volumes().unlock(h));
    // Has no result to check; on a dead handle it only has to return.
    volumes().flush(h);

    // Neither the same device plugged again nor another device on its letter brings the
    // handle back; new handles work.
    bench().plug(first.id);
    EXPECT_FALSE(inquiry(h));
    bench().unplug(first.id);
    // The letter D is free again after the unplug, so the new device takes it. The old handle is
    // bound to the earlier plug and not to the letter.
    add_device();
    EXPECT_FALSE(inquiry(h));
    const host::Handle fresh = volumes().open('D');
    EXPECT_TRUE(inquiry(fresh));
    volumes().close(h);
    volumes().close(fresh);
    // Zero, the invalid marker and a number that no open returned must all be refused in the same
    // way.
    for (host::Handle bogus : {host::Handle{0}, host::kInvalidHandle, host::Handle{12345}})
        EXPECT_FALSE(inquiry(bogus));
}

TEST_F(VolumesTest, OneLockPerLetterNotedInTheTrace) {
    const BenchDevice d = add_device();
    const BenchDevice other = add_device();  // E
    const host::Handle a = volumes().open('D');
    const host::Handle b = volumes().open('D');
    const host::Handle e = volumes().open('E');

    EXPECT_TRUE(volumes().lock(a));
    EXPECT_TRUE(volumes().lock(a));  // again from the holder
    EXPECT_FALSE(volumes().lock(b));
    EXPECT_FALSE(volumes().unlock(b));
    EXPECT_TRUE(volumes().lock(e));  // another letter
    EXPECT_TRUE(inquiry(b));         // a lock does not stop commands on other handles
    EXPECT_TRUE(volumes().unlock(a));
    // One unlock is enough although the holder locked twice, so locks are not counted.
    EXPECT_FALSE(volumes().unlock(a));
    EXPECT_TRUE(volumes().lock(b));

    // Closing the holder releases its lock.
    volumes().close(b);
    EXPECT_TRUE(volumes().lock(a));
    volumes().close(a);
    volumes().close(e);

    // Only real changes are noted: the repeated lock and the refused calls leave nothing. The last
    // two unlocks come from closing b and then a while each held the lock.
    EXPECT_EQ(notes(d.id), (std::vector<std::string>{"plug", "lock", "unlock", "lock", "unlock", "lock", "unlock"}));
    EXPECT_EQ(notes(other.id), (std::vector<std::string>{"plug", "lock", "unlock"}));
}

TEST_F(VolumesTest, ALockDiesWithItsDevice) {
    const BenchDevice d = add_device();
    const host::Handle a = volumes().open('D');
    ASSERT_TRUE(volumes().lock(a));
    // The handle a is still open and never unlocked, yet its lock must not carry over to the
    // device's new plug. Otherwise the lock through b would be refused.
    bench().replug(d.id);
    const host::Handle b = volumes().open('D');
    EXPECT_TRUE(volumes().lock(b));
    volumes().close(a);
    volumes().close(b);
}

}  // namespace
}  // namespace wqx::sim
