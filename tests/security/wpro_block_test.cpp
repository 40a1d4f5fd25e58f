// DoReadWPRO and DoWriteWPRO on an open, locked record of every profile: how much of
// the caller's buffer each family fills, and where a written block lands.
#include <gtest/gtest.h>

#include "access/disk_frame.h"
#include "tests/security/security_bench.h"

namespace wqx::security_test {
namespace {

// Each test sets up or reads back the stored block through the bench's direct controller access
// and makes the call under test through a DiskFrame record, so the library is checked against what
// the controller really holds rather than against itself.
class WproBlockTest : public SecurityBench {
protected:
    // The step of 13 is odd, so 256 bytes in a row are all different, and two seeds give sectors
    // that differ at every byte: seed 1 starts 1, 14, 27 and seed 2 starts 2, 15, 28. A sector
    // copied to the wrong place or shifted therefore cannot compare equal.
    static Bytes patterned(std::uint8_t seed) {
        Bytes b(512);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13);
        return b;
    }
};

TEST_P(WproBlockTest, ReadFillsTheFamilysSectorsAndLeavesTheRest) {
    const Bytes block = patterned(1);
    const Bytes decoy = patterned(2);
    plant_block(block, &decoy);
    const Bytes cid = controller().nv_state().cid;

    access::DiskFrame frame(letter());
    ASSERT_TRUE(frame.opened());
    Bytes buffer(2048, 0x55);
    ASSERT_EQ(security::DoReadWPRO(frame.record(), buffer), 1);

    Bytes expected(2048, 0x55);
    switch (family()) {
    case WproFamily::Older:
        std::copy(block.begin(), block.end(), expected.begin());
        break;
    case WproFamily::Family9to15:  // the CID from sector 1 on, its last sector cleared
        std::copy(cid.begin() + 512, cid.end(), expected.begin());
        std::fill(expected.begin() + 1536, expected.end(), 0);
        break;
    case WproFamily::Family16to18:
        std::copy(decoy.begin(), decoy.end(), expected.begin());
        std::copy(block.begin(), block.end(), expected.begin() + 512);
        break;
    }
    EXPECT_EQ(buffer, expected);

    const std::size_t read_length = family() == WproFamily::Family9to15    ? 2048
                                   : family() == WproFamily::Family16to18 ? 1024
                                                                          : 512;
    Bytes short_buffer(read_length - 1);
    EXPECT_EQ(security::DoReadWPRO(frame.record(), short_buffer), 0);
}

TEST_P(WproBlockTest, WritePutsTheBlockWhereTheFamilyKeepsIt) {
    const Bytes cid_before = controller().nv_state().cid;
    const Bytes block = patterned(3);
    const Bytes second = patterned(4);
    {
        access::DiskFrame frame(letter());
        ASSERT_TRUE(frame.opened());
        Bytes buffer(2048, 0);
        std::copy(block.begin(), block.end(), buffer.begin());
        std::copy(second.begin(), second.end(), buffer.begin() + 512);
        ASSERT_EQ(security::DoWriteWPRO(frame.record(), buffer), 1);
        Bytes short_buffer(family() == WproFamily::Family16to18 ? 1023 : 511);
        EXPECT_EQ(security::DoWriteWPRO(frame.record(), short_buffer), 0);
    }
    const auto copies = stored_copies();
    switch (family()) {
    case WproFamily::Older:
        EXPECT_EQ(copies, std::vector<Bytes>{block});
        break;
    case WproFamily::Family9to15: {
        EXPECT_EQ(copies, (std::vector<Bytes>{block, block, block}));
        const Bytes cid = controller().nv_state().cid;
        EXPECT_TRUE(std::equal(cid.begin(), cid.begin() + 512, cid_before.begin()));
        break;
    }
    case WproFamily::Family16to18:  // the caller's two sectors as given
        EXPECT_EQ(copies, (std::vector<Bytes>{block, second}));
        break;
    }
}

TEST_P(WproBlockTest, FailedWriteCommandFails) {
    const Bytes write = protocol().wpro_write;
    controller().add_fault(sim::Fault{write[0], write[1], 0, 0});
    access::DiskFrame frame(letter());
    ASSERT_TRUE(frame.opened());
    // Large enough for every family, so the 0 comes from the failed command and not from the
    // length check.
    Bytes buffer(2048, 0);
    EXPECT_EQ(security::DoWriteWPRO(frame.record(), buffer), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryProfile, WproBlockTest, ::testing::ValuesIn(kAllModels), ModelParamName);

}  // namespace
}  // namespace wqx::security_test
