// The configuration blocks through each family's own read and write commands.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"

namespace wqx::sim::testing {
namespace {

class Blocks : public ::testing::TestWithParam<Model> {};

TEST_P(Blocks, CidWriteIsReadBackWhole) {
    Dev d(GetParam());
    Bytes cid = d.read_cid();
    const Bytes marks = pattern(40, 0x41);
    std::copy(marks.begin(), marks.end(), cid.begin() + 300);  // bytes between the strings and 377
    d.write_cid(cid);
    EXPECT_EQ(d.read_cid(), cid);
    EXPECT_EQ(d.nv.cid, cid);
    EXPECT_TRUE(d.fw.nv_changed());
}

TEST_P(Blocks, WproWriteIsReadBackWhereTheFamilyKeepsIt) {
    Dev d(GetParam());
    Bytes block = d.read_wpro();
    const Bytes hint = pattern(56, 0x61);  // hint and note
    std::copy(hint.begin(), hint.end(), block.begin() + 80);
    d.write_wpro(block);
    EXPECT_EQ(d.read_wpro(), block);
    if (d.older()) {
        EXPECT_EQ(d.nv.wpro, block);
    } else if (d.qt()) {
        ASSERT_EQ(d.nv.wpro.size(), 1024u);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), d.nv.wpro.begin() + 512));
    } else {
        EXPECT_TRUE(d.nv.wpro.empty());
        for (std::size_t s = 1; s < 4; ++s)
            EXPECT_TRUE(
                std::equal(block.begin(), block.end(), d.nv.cid.begin() + static_cast<std::ptrdiff_t>(512 * s)));
    }
}

// A configuration block is written whole: a write whose data phase is a byte short, or
// whose block names fewer sectors than the family's block has (with the data phase it
// names), is refused and changes nothing.
TEST_P(Blocks, ShortWritesChangeNothing) {
    Dev d(GetParam());
    struct Write {
        Cdb block;
        std::size_t bytes;
    };
    std::vector<Write> writes;
    if (d.qt()) {
        writes = {{cdb(0xF1, 0x41, {{2, 0x40}, {7, 0x55}, {8, 0x20}, {11, 2}}), 1024},
                  {cdb(0xF1, 0x10, {{11, 2}}), 1024}};
    } else if (d.older()) {
        writes = {{cdb(0xF1, 0x03, {{8, 0x20}, {11, 1}}), 512}, {cdb(0xF1, 0x10, {{11, 1}}), 512}};
    } else {
        writes = {{cdb(0xF1, 0x03, {{11, 4}}), 2048}};  // the WPRO block travels in the CID
    }
    for (const Write& w : writes) {
        std::vector<Write> short_writes{{w.block, w.bytes - 1}};
        for (std::uint8_t sectors = 0; sectors < w.block[11]; ++sectors) {
            Cdb fewer = w.block;
            fewer[11] = sectors;
            short_writes.push_back({fewer, sectors * 512u});
        }
        for (const Write& s : short_writes) {
            const std::string what = std::to_string(s.block[1]) + ": byte 11 = " + std::to_string(s.block[11]) + ", " +
                                     std::to_string(s.bytes) + " bytes";
            const NvState before = d.nv;
            const Outcome o = d.out(s.block, pattern(s.bytes, 9));
            EXPECT_FALSE(o.good) << what;
            EXPECT_EQ(o.sense, s.bytes + 1 == w.bytes ? sense::kParameterListLength : sense::kInvalidFieldInCdb)
                << what;
            EXPECT_EQ(d.nv.cid, before.cid) << what;
            EXPECT_EQ(d.nv.wpro, before.wpro) << what;
        }
    }
    EXPECT_FALSE(d.fw.nv_changed());
}

INSTANTIATE_TEST_SUITE_P(Models, Blocks, ::testing::ValuesIn(kAllModels), ModelName{});

}  // namespace
}  // namespace wqx::sim::testing
