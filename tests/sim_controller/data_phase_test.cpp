// Every command of the table takes exactly the data phase its block names: one byte
// short or a sector long is a phase error the controller refuses without acting.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "sim/controller/exec.h"

namespace wqx::sim::testing {
namespace {

// A block that reaches one row of the table, and the length it names.
struct Example {
    // Command sets the row belongs to, as a bit mask: matched whole against the table row, but
    // tested for overlap with the model's own sets.
    std::uint8_t sets;
    Cdb block;
    std::size_t bytes;
};

// These have to be constants: kOld | kNew is an int, and braces accept it for a byte only when its
// value is known at compile time.
constexpr std::uint8_t kOld = kOlderSet, kNew = kNewerSet, kQt = kQtSet, kAll = kAllSets;

// The device is needed for the CID query, which it builds itself. Other models get a bare F0 01
// there, enough to match the row in the table check. Where byte 11 carries a sector count, the
// length is that count times 512, so 4 gives 2048.
std::vector<Example> examples(Dev& d) {
    return {
        {kAll, cdb(0x00), 0},
        {kAll, cdb(0x12, 0, {{4, 36}}), 36},
        {kAll, cdb(0x25), 8},
        {kAll, rw10(0x28, 0, 2), 1024},
        {kAll, rw10(0x2A, 0, 2), 1024},
        {kQt, d.qt() ? d.cid_query(0) : cdb(0xF0, 0x01), 1536},
        {kOld, cdb(0xF0, 0x02, {{11, 1}}), 512},
        {kNew, cdb(0xF0, 0x02, {{11, 4}}), 2048},
        {kOld, cdb(0xF1, 0x03, {{8, 0x20}, {11, 1}}), 512},
        {kNew, cdb(0xF1, 0x03, {{11, 4}}), 2048},
        {kQt, cdb(0xF1, 0x41, {{2, 0x40}, {7, 0x55}, {8, 0x20}, {11, 2}}), 1024},
        {kOld, cdb(0xF0, 0x05, {{11, 1}}), 512},
        {kQt, cdb(0xF0, 0x10, {{11, 2}}), 1024},
        {kOld, cdb(0xF1, 0x10, {{11, 1}}), 512},
        {kQt, cdb(0xF1, 0x10, {{11, 2}}), 1024},
        {kOld | kNew, cdb(0xF0, 0x04, {{11, 1}}), 512},
        {kQt, cdb(0xF0, 0x2A, {{11, 1}}), 512},
        {kOld, cdb(0xF0, 0x20, {{11, 1}}), 512},
        {kNew, cdb(0xF0, 0x20, {{11, 1}, {12, 7}}), 512},
        {kQt, cdb(0xF0, 0x06, {{11, 1}}), 512},
        {kOld | kNew, cdb(0xF0, 0x26, {{11, 1}}), 512},
        {kQt, cdb(0xF0, 0x03, {{11, 1}}), 512},
        {kOld | kNew, cdb(0xF0, 0x2A, {{7, 16}, {11, 2}}), 1024},
        {kNew, cdb(0xF0, 0x30, {{2, 16}, {4, 4}, {11, 2}}), 1024},
        {kQt, cdb(0xF0, 0x04, {{2, 0xFC}, {11, 1}}), 512},
        {kOld | kNew, cdb(0xF1, 0x11, {{11, 1}}), 512},
        {kQt, cdb(0xF1, 0x11, {{11, 2}}), 1024},
        {kNew, cdb(0xF0, 0x2B), 0},
        {kQt, cdb(0xF1, 0xF0), 0},
        {kNew, cdb(0xF0, 0x40, {{11, 1}}), 512},
        {kAll, cdb(0xF0, 0x2C), 0},
        {kAll, reserved_cmd(0xD3, 0, 2), 1024},
        {kAll, reserved_cmd(0xD4, 0, 2), 1024},
        {kAll, cdb(0xDB, 0x01, {{2, 0x03}, {3, 7}}), 512},
        {kAll, cdb(0xDB, 0x02, {{3, 7}, {4, 0x5A}}), 0},
        {kAll, cdb(0xDB, 0x03, {{3, 2}}), 1024},
    };
}

bool same_row(const detail::CommandRow& row, const Example& e) {
    // The second byte counts only for vendor rows. The sets must be equal because families share
    // codes with different lengths: F0 02 names 512 bytes in the older set and 2048 in the newer
    // one.
    return row.op == e.block[0] && (!row.vendor || row.sub == e.block[1]) && row.sets == e.sets;
}

// What a refused command must leave as it was.
struct Snapshot {
    NvState nv;
    RamState ram;
    std::uint64_t written;

    // Copies the state, so later commands on the device cannot alter what it is compared with. The
    // medium is represented by its written_sectors() value, not by its contents.
    explicit Snapshot(const Dev& d) : nv(d.nv), ram(d.ram), written(d.medium.written_sectors()) {}
    void expect_unchanged(const Dev& d, const std::string& what) const {
        EXPECT_EQ(d.nv.cid, nv.cid) << what;
        EXPECT_EQ(d.nv.wpro, nv.wpro) << what;
        EXPECT_EQ(d.ram.security_open, ram.security_open) << what;
        EXPECT_EQ(d.ram.units, ram.units) << what;
        EXPECT_EQ(d.ram.registers, ram.registers) << what;
        EXPECT_EQ(d.ram.event_log, ram.event_log) << what;
        EXPECT_EQ(d.medium.written_sectors(), written) << what;
    }
};

std::string hex(const Cdb& c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X %02X", c[0], c[1]);
    return buf;
}

// Holds no state of its own: the test builds its device locally, so each model starts from a new
// one.
class DataPhaseLength : public ::testing::TestWithParam<Model> {};

TEST_P(DataPhaseLength, EveryCommandRefusesALongerAndAShorterPhase) {
    Dev d(GetParam());
    d.apply_mode(0, {0, 0, 0, 4096});  // a reserved area for 0xD3 and 0xD4
    const auto rows = detail::command_rows();
    const auto all = examples(d);
    // Runs over the whole table whatever the model, so a row added without an example fails here
    // instead of going untested.
    for (const auto& row : rows) {
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Example& e) { return same_row(row, e); }))
            << "no example for the row " << int{row.op} << " " << int{row.sub};
    }
    for (const Example& e : all) {
        // The model lacks this command, so a refusal would say nothing about its length.
        if ((e.sets & d.profile().commands) == 0) continue;
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return same_row(r, e); });
        // Has to stop the test, since the next line dereferences the row.
        ASSERT_NE(row, rows.end()) << hex(e.block);
        const Direction dir = row->dir;

        // A 1024-byte command is tried with 1536 and 1023 bytes. One without data gets only the
        // 512-byte attempt, as 0 - 1 would wrap to a huge size.
        std::vector<std::size_t> wrong{e.bytes + 512};
        if (e.bytes > 0) wrong.push_back(e.bytes - 1);
        for (const std::size_t n : wrong) {
            const std::string what = hex(e.block) + " with " + std::to_string(n) + " bytes";
            // Taken anew for each attempt, because the exact-length run at the end of an earlier
            // example may have changed the device.
            const Snapshot before(d);
            Bytes data = pattern(n, 7);
            const Outcome o = d.fw.execute(Command{e.block, 0, dir, data});
            EXPECT_FALSE(o.good) << what;
            EXPECT_EQ(o.sense, sense::kParameterListLength) << what;
            EXPECT_EQ(o.transferred, 0u) << what;
            before.expect_unchanged(d, what);
        }
        // The length the block names is no phase error (block writes and logins want
        // real contents: their exact lengths are tried where they are).
        if (e.block[0] == 0xF1) continue;
        Bytes data = pattern(e.bytes, 7);
        // A command without data is sent with direction None here, while the overlong attempts
        // above keep the row's direction.
        const Outcome o = d.fw.execute(Command{e.block, 0, e.bytes == 0 ? Direction::None : dir, data});
        // Only the length error is ruled out; the command may still fail for another reason, since
        // its other fields and data are not chosen to succeed.
        EXPECT_NE(o.sense, sense::kParameterListLength) << hex(e.block);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, DataPhaseLength, ::testing::ValuesIn(kAllModels), ModelName{});

}  // namespace
}  // namespace wqx::sim::testing
