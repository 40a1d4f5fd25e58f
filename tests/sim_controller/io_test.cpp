// Data transfers: READ(10)/WRITE(10) bounds, CD-ROM blocks, read-only units, the
// reserved area, the data phase rules and the miscellaneous controller commands.
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"

namespace wqx::sim::testing {
namespace {

// Runs one table of ranges through READ(10) and WRITE(10), on a unit of 8192 sectors, and expects
// the same sense from both.
TEST(ReadWrite, StaysInsideTheUnit) {
    constexpr std::uint32_t kBlocks = 8192;
    struct Case {
        std::uint32_t lba;
        std::uint16_t count;
        std::size_t buffer;
        Sense sense;
    };
    // Where the range is at fault, the buffer still matches the count, so the length can't be the
    // reason for the refusal. 0xFFFFFFFF + 1 would wrap to 0 in 32 bits and look valid, so the
    // bounds check must survive that. The last row breaks both rules, since 65535 blocks also run
    // past 8192, and expects the length error: the length is judged before the range.
    const Case cases[] = {
        {0, 1, 512, sense::kNone},
        {kBlocks - 1, 1, 512, sense::kNone},
        {0, 2, 1024, sense::kNone},
        {0, 2, 1536, sense::kParameterListLength},
        {kBlocks - 1, 2, 1024, sense::kLbaOutOfRange},
        {kBlocks, 1, 512, sense::kLbaOutOfRange},
        {0xFFFFFFFF, 1, 512, sense::kLbaOutOfRange},
        {0xFFFFFFFF, 0xFFFF, 0xFFFFu * 512, sense::kLbaOutOfRange},
        {0, 2, 1023, sense::kParameterListLength},
        {0, 0xFFFF, 512, sense::kParameterListLength},
    };
    for (const std::uint8_t op : {std::uint8_t{0x28}, std::uint8_t{0x2A}}) {
        for (const Case& c : cases) {
            // A new device for each case keeps the written-sector count at 0 until the command
            // runs.
            Dev d(Model::M4190, kBlocks);
            Bytes buf = pattern(c.buffer, 9);
            const Direction dir = op == 0x28 ? Direction::In : Direction::Out;
            const Outcome o = d.fw.execute(Command{rw10(op, c.lba, c.count), 0, dir, buf});
            SCOPED_TRACE("op " + std::to_string(op) + " lba " + std::to_string(c.lba) + " count " +
                         std::to_string(c.count));
            EXPECT_EQ(o.sense, c.sense);
            EXPECT_EQ(o.transferred, c.sense == sense::kNone ? c.count * 512u : 0u);
            // A refused write must not leave even part of its data on the medium, such as the one
            // valid sector of kBlocks - 1 with count 2.
            if (op == 0x2A && c.sense != sense::kNone) {
                EXPECT_EQ(d.medium.written_sectors(), 0u);
            }
        }
    }
}

TEST(ReadWrite, CdRomUnitsCountBlocksOf2048Bytes) {
    Dev d(Model::M4187);
    d.apply_mode(2, {99328, 0, kN - 99328, 0});
    // Four flash sectors make one CD-ROM block: (1048576 - 99328) / 4 = 237312 blocks, so the
    // capacity answer must say 237311.
    const std::uint32_t blocks = (kN - 99328) / 4;
    EXPECT_EQ(d.capacity(0), std::make_pair(blocks - 1, 2048u));
    const Bytes image = pattern(4096, 3);
    ASSERT_TRUE(d.out(rw10(0x2A, blocks - 2, 2), image).good);
    EXPECT_EQ(d.read_blocks(0, blocks - 2, 2), image);
    Bytes flat(4096);
    // Reads the flash behind the firmware's back. Block n sits at sector n * 4 with no offset,
    // which shows that the CD-ROM unit starts at flash sector 0.
    ASSERT_TRUE(d.medium.read((blocks - 2) * 4, flat));
    EXPECT_EQ(flat, image);
    // The first of the two blocks is valid and the second is past the end, so the command as a
    // whole is refused. The next check sends one 512-byte sector where a block needs 2048 bytes.
    EXPECT_EQ(d.out(rw10(0x2A, blocks - 1, 2), image).sense, sense::kLbaOutOfRange);
    EXPECT_EQ(d.out(rw10(0x2A, 0, 1), Bytes(512)).sense, sense::kParameterListLength);
    // The disk unit beside it keeps 512-byte blocks.
    EXPECT_EQ(d.capacity(1), std::make_pair(99328u - 1, 512u));
}

// One write to unit lun, with the read-only flag set on view number flag. The two numbers differ
// because a unit can show either its public or its security view, each with a flag of its own.
struct ReadOnlyCase {
    const char* name;
    Model model;
    int mode;
    int flag;  // unit number whose flag is set; the security view is after the units
    std::uint8_t lun;
    bool open;  // the security disk is open while writing
    bool refused;
};

// Sets the read-only flag of unit number n where the model keeps it.
void set_flag(Dev& d, int n) {
    if (d.older()) {
        Bytes w = d.read_wpro();
        // One byte holds all flags as a bit mask: view 2 is bit 0x04. The OR keeps flags that are
        // already set.
        w[504] = static_cast<std::uint8_t>(w[504] | (1 << n));
        d.write_wpro(w);
    } else if (d.qt()) {
        Bytes w = d.read_wpro();
        // One byte per view, with the flag in bit 0. Offset 506 is the third of the seven
        // configuration bytes that apply_newer mirrors to 504.
        w[506 + static_cast<std::size_t>(n)] |= 0x01;
        d.write_wpro(w);
    } else {
        Bytes c = d.read_cid();
        // The same slot in the CID block, where the configuration starts at 377: view 1 is byte
        // 380.
        c[379 + static_cast<std::size_t>(n)] |= 0x01;
        d.write_cid(c);
    }
}

class ReadOnly : public ::testing::TestWithParam<ReadOnlyCase> {};

// Writes once before the reload and once after it, with the flag already stored both times, so the
// only thing that changes between the two is the reload.
TEST_P(ReadOnly, WritesToAProtectedViewAreRefusedAfterTheReload) {
    const ReadOnlyCase& c = GetParam();
    Dev d(c.model);
    // Has to come before the password and the flag, because a mode change rewrites the bytes that
    // hold them on several models.
    d.apply_mode(c.mode, {300032, 543744, 200704, 0});
    d.set_password("pw");
    set_flag(d, c.flag);
    // Logs in on every call, so the second write doesn't depend on the login outliving the reload.
    // The block size is asked for after the login, for the view then shown, and makes the CD-ROM
    // case send 2048 bytes.
    auto write = [&] {
        if (c.open) {
            EXPECT_TRUE(d.login("pw").good);
        }
        const std::uint32_t bs = d.capacity(c.lun).second;
        return d.out(rw10(0x2A, 0, 1), pattern(bs, 5), c.lun);
    };
    EXPECT_TRUE(write().good) << "flags take effect at the reload";
    d.reload();
    // Taken after the first write, which was allowed and has already reached the medium.
    const std::size_t before = d.medium.written_sectors();
    const Outcome o = write();
    EXPECT_EQ(!o.good, c.refused);
    if (c.refused) {
        EXPECT_EQ(o.sense, sense::kWriteProtected);
        EXPECT_EQ(d.medium.written_sectors(), before);
        // The flag must block writes alone, so the same block is read back from the same view.
        Bytes buf(d.capacity(c.lun).second);
        EXPECT_TRUE(d.in(rw10(0x28, 0, 1), buf, c.lun).good) << "reads stay allowed";
    }
}

// On newer models in mode 3, views 0 and 1 are the units and 2 is the security disk. A flag on
// view 1 therefore stops writes to unit 1 while the disk is closed, but not while it is open, when
// the unit shows view 2. Mode 1 has one unit, so its security view is 1 on newer models and 0 on
// older ones.
INSTANTIATE_TEST_SUITE_P(
    Flags, ReadOnly,
    ::testing::Values(ReadOnlyCase{"newer_flat", Model::M4190, 0, 0, 0, false, true},
                      ReadOnlyCase{"newer_lun1", Model::M4190, 3, 1, 1, false, true},
                      ReadOnlyCase{"newer_lun1_other", Model::M4190, 3, 1, 0, false, false},
                      ReadOnlyCase{"newer_lun1_open", Model::M4190, 3, 1, 1, true, false},
                      ReadOnlyCase{"newer_security", Model::M4187, 3, 2, 1, true, true},
                      ReadOnlyCase{"newer_security_closed", Model::M4187, 3, 2, 1, false, false},
                      ReadOnlyCase{"qt_cdrom", Model::M4190QT, 4, 0, 0, false, true},
                      ReadOnlyCase{"qt_mode1_security", Model::M4190QT, 1, 1, 0, true, true},
                      ReadOnlyCase{"older_flat", Model::Older, 0, 0, 0, false, true},
                      // Older views in flat order: unit 0, then the security view, then the public one.
                      ReadOnlyCase{"older_lun1", Model::Variant, 3, 2, 1, false, true},
                      ReadOnlyCase{"older_lun1_open", Model::Variant, 3, 2, 1, true, false},
                      ReadOnlyCase{"older_security", Model::Variant, 3, 1, 1, true, true},
                      ReadOnlyCase{"older_mode1_security", Model::Older, 1, 0, 0, true, true},
                      ReadOnlyCase{"older_mode1_security_flag_closed", Model::Older, 1, 0, 0, false, false},
                      ReadOnlyCase{"older_mode1_public", Model::Older, 1, 1, 0, false, true}),
    CaseName{});

class Reserved : public ::testing::TestWithParam<Model> {};

TEST_P(Reserved, CoversTheLastRSectorsAndNothingElse) {
    // A multiple of 1024, because older models store the size in units of 1024 sectors: 2048
    // becomes 2.
    constexpr std::uint32_t kR = 2048;
    Dev d(GetParam());
    d.apply_mode(0, {kN - kR, 0, 0, kR});
    const Bytes piece = pattern(128 * 512, 4);
    // Addresses in these commands count from the start of the reserved area. This fills its final
    // 128 sectors, 1920 to 2047.
    ASSERT_TRUE(d.out(reserved_cmd(0xD4, kR - 128, 128), piece).good);
    EXPECT_EQ(d.answer(reserved_cmd(0xD3, kR - 128, 128), piece.size()), piece);
    Bytes last(512);
    // The area must end exactly at the end of the flash, so the flash's last sector holds the last
    // 512 bytes of the piece.
    ASSERT_TRUE(d.medium.read(kN - 1, last));
    EXPECT_TRUE(std::equal(last.begin(), last.end(), piece.end() - 512));

    // Reserved sector 0 follows the last sector of the flat unit.
    const Bytes r0 = pattern(512, 6), unit_last = pattern(512, 7);
    // Both neighbours are written before either is read back, so an overlap of one sector would
    // show as one pattern replacing the other.
    ASSERT_TRUE(d.out(reserved_cmd(0xD4, 0, 1), r0).good);
    ASSERT_TRUE(d.write_blocks(0, kN - kR - 1, unit_last).good);
    EXPECT_EQ(d.answer(reserved_cmd(0xD3, 0, 1), 512), r0);
    EXPECT_EQ(d.read_blocks(0, kN - kR - 1, 1), unit_last);
    // This address is reserved sector 0 when counted from the start of the flash; ordinary writes
    // to the unit must not get there.
    EXPECT_EQ(d.write_blocks(0, kN - kR, r0).sense, sense::kLbaOutOfRange);

    struct Case {
        std::uint32_t lba;
        std::uint16_t count;
        Sense sense;
    };
    // The first three rows leave the area, one of them by a sum that would wrap to 0. In the last
    // row 129 sectors fit easily into 2048, so it is the count itself that is refused.
    const Case refused[] = {{kR - 1, 2, sense::kLbaOutOfRange},
                            {kR, 1, sense::kLbaOutOfRange},
                            {0xFFFFFFFF, 1, sense::kLbaOutOfRange},
                            {0, 129, sense::kInvalidFieldInCdb}};
    for (const Case& c : refused) {
        Bytes buf(c.count * 512u);
        EXPECT_EQ(d.in(reserved_cmd(0xD3, c.lba, c.count), buf).sense, c.sense) << c.lba << "+" << c.count;
        EXPECT_EQ(d.out(reserved_cmd(0xD4, c.lba, c.count), buf).sense, c.sense) << c.lba << "+" << c.count;
    }
}

TEST_P(Reserved, NoReservedAreaRefusesEverySector) {
    // No mode is applied, so the device is in its factory state with a reserved size of 0, and
    // even sector 0 is out of range.
    Dev d(GetParam());
    Bytes buf(512);
    EXPECT_EQ(d.in(reserved_cmd(0xD3, 0, 1), buf).sense, sense::kLbaOutOfRange);
}

INSTANTIATE_TEST_SUITE_P(Models, Reserved, ::testing::ValuesIn(kAllModels), ModelName{});

TEST(DataPhase, BlockLengthDirectionAndBufferRules) {
    struct Case {
        const char* name;
        Cdb block;
        // How many bytes of the 16-byte block the firmware gets to see, which lets a case send a
        // block that is cut short.
        std::size_t block_bytes;
        Direction dir;
        std::size_t buffer;
        Sense sense;
        std::uint32_t transferred;
    };
    const Cdb par = cdb(0xF0, 0x04, {{11, 1}});
    const Cdb wpro_write = cdb(0xF1, 0x10, {{11, 1}});
    // Vendor commands need 12 bytes, INQUIRY 6 and READ(10) 10; one byte less is an invalid field.
    // An empty block has no opcode to look at and counts as an unknown one. A wrong direction is
    // an invalid field, while a right direction with a wrong length, longer or shorter, is a
    // length error. The reload moves no data and takes either data-in or no phase.
    const Case cases[] = {
        {"legacy 12-byte vendor block", par, 12, Direction::In, 512, sense::kNone, 512},
        {"11-byte vendor block", cdb(0xF0, 0x2C), 11, Direction::In, 0, sense::kInvalidFieldInCdb, 0},
        {"6-byte inquiry", cdb(0x12, 0, {{4, 36}}), 6, Direction::In, 36, sense::kNone, 36},
        {"5-byte inquiry", cdb(0x12, 0, {{4, 36}}), 5, Direction::In, 36, sense::kInvalidFieldInCdb, 0},
        {"9-byte read", rw10(0x28, 0, 1), 9, Direction::In, 512, sense::kInvalidFieldInCdb, 0},
        {"empty block", cdb(0x00), 0, Direction::None, 0, sense::kInvalidOpcode, 0},
        {"unknown opcode", cdb(0x1B), 16, Direction::None, 0, sense::kInvalidOpcode, 0},
        {"unknown vendor opcode", cdb(0xF7), 16, Direction::In, 512, sense::kInvalidOpcode, 0},
        {"longer data-in", par, 16, Direction::In, 2048, sense::kParameterListLength, 0},
        {"shorter data-in", par, 16, Direction::In, 511, sense::kParameterListLength, 0},
        {"shorter data-out", wpro_write, 16, Direction::Out, 511, sense::kParameterListLength, 0},
        {"data-in for a data-out", wpro_write, 16, Direction::In, 512, sense::kInvalidFieldInCdb, 0},
        {"no data for a data-out", wpro_write, 16, Direction::None, 0, sense::kInvalidFieldInCdb, 0},
        {"data-out for a read", rw10(0x28, 0, 1), 10, Direction::Out, 512, sense::kInvalidFieldInCdb, 0},
        {"reload without data phase", cdb(0xF0, 0x2C), 16, Direction::None, 0, sense::kNone, 0},
        {"reload as data-out", cdb(0xF0, 0x2C), 16, Direction::Out, 0, sense::kInvalidFieldInCdb, 0},
        {"test unit ready", cdb(0x00), 6, Direction::None, 0, sense::kNone, 0},
    };
    for (const Case& c : cases) {
        Dev d(Model::Older);
        // A copy from before the command, to compare the stored blocks with after a refusal.
        const NvState before = d.nv;
        Bytes buf(c.buffer, 0xA5);
        const Outcome o =
            d.fw.execute(Command{std::span<const std::uint8_t>(c.block.data(), c.block_bytes), 0, c.dir, buf});
        EXPECT_EQ(o.sense, c.sense) << c.name;
        EXPECT_EQ(o.good, c.sense == sense::kNone) << c.name;
        EXPECT_EQ(o.transferred, c.transferred) << c.name;
        // A refused command must leave no trace: both blocks keep their bytes and the firmware
        // doesn't report a change to be saved.
        if (!o.good) {
            EXPECT_EQ(d.nv.cid, before.cid) << c.name;
            EXPECT_EQ(d.nv.wpro, before.wpro) << c.name;
            EXPECT_FALSE(d.fw.nv_changed()) << c.name;
        }
    }
}

TEST(Misc, RegistersAndEventLog) {
    // The untouched second device supplies the power-on values, so the test needs no register
    // contents written into it.
    Dev d(Model::M4190), fresh(Model::M4190);
    const Cdb read7 = cdb(0xDB, 0x01, {{2, 0x03}, {3, 7}});
    const Cdb read8 = cdb(0xDB, 0x01, {{2, 0x03}, {3, 8}});
    ASSERT_TRUE(d.out(cdb(0xDB, 0x02, {{3, 7}, {4, 0x5A}}), {}).good);
    EXPECT_EQ(d.answer(read7, 512)[0], 0x5A);
    // Register 8 must still hold its power-on value, which shows that the write to 7 hit just that
    // one.
    EXPECT_EQ(d.answer(read8, 512)[0], fresh.answer(read8, 512)[0]);
    d.fw.power_on();
    EXPECT_EQ(d.answer(read7, 512)[0], fresh.answer(read7, 512)[0]) << "a plug resets the registers";

    const Bytes log = d.answer(cdb(0xDB, 0x03, {{3, 1}}), 512);
    EXPECT_EQ(log[0], 0x01) << "the log starts with the power-on";
    Bytes none;
    // A count of 0 is a valid request for nothing, so it succeeds with an empty buffer.
    const Outcome empty = d.in(cdb(0xDB, 0x03), none);
    EXPECT_TRUE(empty.good);
    EXPECT_EQ(empty.transferred, 0u);
    // The buffer matches the count of 129, so the refusal comes from the count and not from the
    // length.
    Bytes big(129 * 512);
    EXPECT_EQ(d.in(cdb(0xDB, 0x03, {{3, 129}}), big).sense, sense::kInvalidFieldInCdb);
}

}  // namespace
}  // namespace wqx::sim::testing
