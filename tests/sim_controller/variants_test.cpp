// Every command variant of every family: the family that owns it answers it, the
// others refuse it, so a host that picks the wrong variant fails visibly.
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"

namespace wqx::sim::testing {
namespace {

// A table of command blocks is run against a new device of each model, and the result is predicted
// from a bit mask instead of being written out per model. Every row names the command sets that
// answer it; the test intersects that mask with the sets in the device's profile and expects
// either a full transfer or a refusal with one exact sense code. Rows whose mask is 0 must be
// refused by all models.
constexpr std::uint8_t O = kOlderSet, N = kNewerSet, Q = kQtSet, All = kAllSets;

// The byte count serves twice: it sizes the buffer handed to the device, and it is the transfer
// expected when the command is answered.
struct Variant {
    const char* name;
    Cdb block;
    Direction dir;
    std::size_t bytes;
    std::uint8_t sets;  // the command sets that answer it
};

// The CID query block is taken from a live M4190QT device, so the table is built at run time. Rows
// that set byte 11 give a byte count of 512 times it: 4 goes with 2048, 5 with 2560.
std::vector<Variant> variants() {
    Dev qt(Model::M4190QT);
    return {
        {"cid read 1", cdb(0xF0, 0x02, {{11, 1}}), Direction::In, 512, O | N},
        {"cid read 4", cdb(0xF0, 0x02, {{11, 4}}), Direction::In, 2048, N},
        {"cid query", qt.cid_query(0), Direction::In, 1536, Q},
        {"cid write older", cdb(0xF1, 0x03, {{8, 0x20}, {11, 1}}), Direction::Out, 512, O},
        {"cid write newer", cdb(0xF1, 0x03, {{11, 4}}), Direction::Out, 2048, N},
        {"cid write qt", cdb(0xF1, 0x41, {{2, 0x40}, {7, 0x55}, {8, 0x20}, {11, 2}}), Direction::Out, 1024, Q},
        {"wpro read older", cdb(0xF0, 0x05, {{11, 1}}), Direction::In, 512, O},
        {"wpro read qt", cdb(0xF0, 0x10, {{11, 2}}), Direction::In, 1024, Q},
        {"wpro write older", cdb(0xF1, 0x10, {{11, 1}}), Direction::Out, 512, O},
        {"wpro write qt", cdb(0xF1, 0x10, {{11, 2}}), Direction::Out, 1024, Q},
        {"par or ram page 0", cdb(0xF0, 0x04, {{11, 1}}), Direction::In, 512, All},
        {"ram or par", cdb(0xF0, 0x2A, {{11, 1}}), Direction::In, 512, All},
        {"flash older", cdb(0xF0, 0x20, {{11, 1}}), Direction::In, 512, O},
        {"flash newer", cdb(0xF0, 0x20, {{11, 1}, {12, 7}}), Direction::In, 512, N},
        {"flash qt", cdb(0xF0, 0x06, {{11, 1}}), Direction::In, 512, Q},
        {"sfr", cdb(0xF0, 0x26, {{11, 1}}), Direction::In, 512, O | N},
        {"sfr qt", cdb(0xF0, 0x03, {{11, 1}}), Direction::In, 512, Q},
        {"ram at byte 7", cdb(0xF0, 0x2A, {{7, 0xF8}, {11, 3}}), Direction::In, 1536, O | N},
        {"ram newer", cdb(0xF0, 0x30, {{2, 0xF8}, {4, 4}, {11, 2}}), Direction::In, 1024, N},
        {"ram qt", cdb(0xF0, 0x04, {{2, 0xF8}, {11, 3}}), Direction::In, 1536, Q},
        {"login one sector", cdb(0xF1, 0x11, {{11, 1}}), Direction::Out, 512, O | N},
        {"login two sectors", cdb(0xF1, 0x11, {{11, 2}}), Direction::Out, 1024, Q},
        {"close newer", cdb(0xF0, 0x2B), Direction::In, 0, N},
        {"close qt", cdb(0xF1, 0xF0), Direction::Out, 0, Q},
        {"state newer", cdb(0xF0, 0x40, {{11, 1}}), Direction::In, 512, N},
        {"state qt", cdb(0xF0, 0x04, {{2, 0xFC}, {11, 1}}), Direction::In, 512, Q},
        {"reload", cdb(0xF0, 0x2C), Direction::In, 0, All},
        {"register read", cdb(0xDB, 0x01, {{2, 0x03}, {3, 7}}), Direction::In, 512, All},
        {"register set", cdb(0xDB, 0x02, {{3, 7}, {4, 9}}), Direction::Out, 0, All},
        {"event log", cdb(0xDB, 0x03, {{3, 1}}), Direction::In, 512, All},
        // Forms no family uses.
        {"cid read 5", cdb(0xF0, 0x02, {{11, 5}}), Direction::In, 2560, 0},
        {"wpro read 2", cdb(0xF0, 0x05, {{11, 2}}), Direction::In, 1024, 0},
        {"par with byte 12", cdb(0xF0, 0x04, {{11, 1}, {12, 7}}), Direction::In, 512, 0},
        {"unknown sub", cdb(0xF0, 0x77, {{11, 1}}), Direction::In, 512, 0},
        {"register read byte 2", cdb(0xDB, 0x01, {{2, 0x04}}), Direction::In, 512, 0},
    };
}

class Variants : public ::testing::TestWithParam<Model> {};

TEST_P(Variants, OwnFamilyAnswersOthersRefuse) {
    for (const Variant& v : variants()) {
        // A login or close in one row must not change the answer to the next, so no device is used
        // for two rows.
        Dev d(GetParam());
        Bytes data(v.bytes);
        const Outcome o = d.fw.execute(Command{v.block, 0, v.dir, data});
        // With sets O | N, a profile holding just N leaves a non-zero intersection and the command
        // must succeed; a mask of 0 leaves nothing for any profile.
        const bool answers = (v.sets & d.profile().commands) != 0;
        EXPECT_EQ(o.good, answers) << v.name;
        if (answers) {
            EXPECT_EQ(o.transferred, v.bytes) << v.name;
        } else {
            // The exact code matters: a command turned down for another reason, such as its data
            // length, would otherwise pass for a refusal.
            EXPECT_EQ(o.sense, sense::kInvalidFieldInCdb) << v.name;
            EXPECT_EQ(o.transferred, 0u) << v.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, Variants, ::testing::ValuesIn(kAllModels), ModelName{});

}  // namespace
}  // namespace wqx::sim::testing
