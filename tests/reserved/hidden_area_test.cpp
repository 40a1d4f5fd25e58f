// Reserved sectors through ReadHiddenArea / WriteHiddenArea: the pieces on the wire,
// the bytes in the bench's flash, and transfers the device refuses.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/reserved/bench_layouts.h"
#include "wqx/reserved.h"

namespace wqx::test {
namespace {

// One whole 1,024-sector unit, so the older models can store this size without rounding.
constexpr std::uint32_t kReserved = 1024;

struct Transfer {
    std::uint32_t lba;
    std::uint32_t count;
    bool operator==(const Transfer&) const = default;
};

// Lets GoogleTest print a mismatch as count@lba, such as 128@130, instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Transfer& t) { return out << t.count << "@" << t.lba; }

// The pieces a transfer must be sent as: 128 sectors each, the remainder last.
std::vector<Transfer> Pieces(Transfer t) {
    std::vector<Transfer> pieces;
    // {130, 129} becomes 128@130 and 1@258. A count of zero gives no pieces.
    for (std::uint32_t done = 0; done < t.count; done += 128)
        pieces.push_back({t.lba + done, std::min(128u, t.count - done)});
    return pieces;
}

std::vector<Transfer> Sent(const std::vector<sim::TraceEntry>& entries) {
    std::vector<Transfer> sent;
    for (const auto& e : entries) sent.push_back({CdbLba(e), CdbCount(e)});
    return sent;
}

class HiddenAreaTest : public DeviceFixture, public ::testing::WithParamInterface<sim::Model> {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        device_ = add_with_layout(GetParam(), Layout(0, kReserved));
        letter_ = letter_of(device_);
    }

    // Counts from the last clear_trace, or from set-up, which leaves the trace empty.
    std::vector<sim::TraceEntry> sent(std::uint8_t op) { return Commands(bench(), device_.id, op); }

    sim::BenchDevice device_;
    char letter_ = 0;
};

TEST_P(HiddenAreaTest, WrittenSectorsReadBackAndLieInTheReservedArea) {
    // One sector, exactly one piece, one sector more than a piece, three pieces of 128, 128 and
    // 44, a transfer that ends on the last reserved sector (895 + 129 = 1024), and the whole area
    // in eight pieces.
    const Transfer cases[] = {{0, 1}, {1, 128}, {130, 129}, {300, 300}, {kReserved - 129, 129}, {0, kReserved}};
    std::uint32_t seed = 1;
    for (const Transfer t : cases) {
        SCOPED_TRACE(::testing::Message() << "lba " << t.lba << " count " << t.count);
        // A new seed for each case, so bytes left by an earlier, overlapping case cannot pass for
        // the new ones.
        const auto data = RandomBytes(std::size_t{t.count} * 512, seed++);
        // One clear serves both directions, because writes and reads are told apart by their
        // operation codes, 0xD4 and 0xD3.
        bench().controller(device_.id).clear_trace();
        ASSERT_EQ(WriteHiddenArea(letter_, t.lba, t.count, data.data()), 1);
        EXPECT_EQ(Sent(sent(0xD4)), Pieces(t));

        std::vector<std::uint8_t> back(data.size());
        ASSERT_EQ(ReadHiddenArea(letter_, t.lba, t.count, back.data()), 1);
        EXPECT_EQ(Sent(sent(0xD3)), Pieces(t));
        EXPECT_EQ(back, data);
        // Looks at the media file itself. Writing and reading at the same wrong place would still
        // agree with each other, but not with this.
        EXPECT_EQ(StoredReservedSectors(bench(), device_.id, t.lba, t.count), data);
    }
}

// The device would refuse only the pieces past the end, after the others went through;
// a count no buffer of the caller's can hold must not reach the pieces at all.
TEST_P(HiddenAreaTest, ATransferPastTheEndIsRefusedBeforeAnythingMoves) {
    const Transfer cases[] = {{kReserved - 200, 300}, {kReserved, 1}, {0, 0xFFFFFFFF}, {0xFFFFFFFF, 2}};
    std::vector<std::uint8_t> buffer(512, 0xA5);
    for (const Transfer t : cases) {
        SCOPED_TRACE(::testing::Message() << t);
        EXPECT_EQ(WriteHiddenArea(letter_, t.lba, t.count, buffer.data()), 0);
        EXPECT_EQ(ReadHiddenArea(letter_, t.lba, t.count, buffer.data()), 0);
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(512, 0xA5));
    }
    EXPECT_TRUE(sent(0xD3).empty());
    EXPECT_TRUE(sent(0xD4).empty());
    EXPECT_EQ(StoredReservedSectors(bench(), device_.id, kReserved - 200, 200),
              std::vector<std::uint8_t>(200 * 512, 0));
}

TEST_P(HiddenAreaTest, ACountOfZeroSendsNothing) {
    std::uint8_t byte = 0;
    // Nothing to transfer counts as success, so a one-byte buffer is enough.
    EXPECT_EQ(ReadHiddenArea(letter_, 0, 0, &byte), 1);
    EXPECT_EQ(WriteHiddenArea(letter_, 0, 0, &byte), 1);
    EXPECT_TRUE(sent(0xD3).empty());
    EXPECT_TRUE(sent(0xD4).empty());
}

// The names become part of the test names, where GoogleTest accepts just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Models, HiddenAreaTest,
                         ::testing::Values(sim::Model::Older, sim::Model::Variant, sim::Model::M4190,
                                           sim::Model::M4190QT),
                         [](const auto& p) { return std::string(sim::model_name(p.param)); });

TEST_F(DeviceFixture, ALetterWithoutAUnitOfTheControllerSendsNothing) {
    // A working device is plugged in, so the empty trace shows that the unknown letter was not
    // redirected to it.
    const sim::BenchDevice d = add_with_layout(sim::Model::M4190, Layout(0, kReserved));
    std::vector<std::uint8_t> buffer(512);
    EXPECT_EQ(ReadHiddenArea('Q', 0, 1, buffer.data()), 0);
    EXPECT_EQ(WriteHiddenArea('Q', 0, 1, buffer.data()), 0);
    EXPECT_TRUE(Commands(bench(), d.id, 0xD3).empty());
    EXPECT_TRUE(Commands(bench(), d.id, 0xD4).empty());
}

}  // namespace
}  // namespace wqx::test
