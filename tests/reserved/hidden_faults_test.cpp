// Retries of the reserved-sector primitives, with faults injected into the device.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/reserved/bench_layouts.h"
#include "wqx/reserved.h"

namespace wqx::test {
namespace {

// That is two full pieces of 128 sectors and a last one of 44.
constexpr std::uint32_t kCount = 300;  // pieces at 0, 128 and 256

struct FaultCase {
    const char* name;
    std::uint8_t op;
    std::vector<sim::Fault> faults;
    int result;
    std::vector<std::uint32_t> lbas;  // the commands of `op`, in order
};

// GoogleTest would otherwise print the struct's bytes when a case fails.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class HiddenFaultsTest : public DeviceFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(HiddenFaultsTest, PiecesAreRetriedOnlyOnReadsAndAtMostFourTimes) {
    const FaultCase& c = GetParam();
    const sim::BenchDevice d = add_with_layout(sim::Model::M4190, Layout(0, 1024));
    const char letter = letter_of(d);
    const auto data = RandomBytes(kCount * 512, 3);
    // A read case needs known data on the device first. The trace is cleared afterwards, and the
    // faults are added last.
    if (c.op == 0xD3) {
        ASSERT_EQ(WriteHiddenArea(letter, 0, kCount, data.data()), 1);
    }

    auto& controller = bench().controller(d.id);
    controller.clear_trace();
    for (const auto& f : c.faults) controller.add_fault(f);

    // A read starts with zeros, so matching bytes must have come from the device. A write sends
    // the data itself.
    std::vector<std::uint8_t> buffer = c.op == 0xD3 ? std::vector<std::uint8_t>(data.size()) : data;
    const int result = c.op == 0xD3 ? ReadHiddenArea(letter, 0, kCount, buffer.data())
                                    : WriteHiddenArea(letter, 0, kCount, buffer.data());
    EXPECT_EQ(result, c.result);

    std::vector<std::uint32_t> lbas;
    for (const auto& e : Commands(bench(), d.id, c.op)) lbas.push_back(CdbLba(e));
    EXPECT_EQ(lbas, c.lbas);

    // What did arrive is whole: the pieces before the failure on the device, and on a
    // read in the caller's buffer.
    const std::size_t arrived = c.result != 0 ? kCount : 128;
    // Each failing case in the table breaks at its second piece, so 128 sectors have arrived; a
    // success brings all 300. A case that fails at another piece would need a different figure
    // here.
    const std::vector<std::uint8_t> head(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(arrived * 512));
    EXPECT_EQ(StoredReservedSectors(bench(), d.id, 0, arrived), head);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), buffer.begin()));
    // The refused write must leave its piece untouched. The device is new, so its first sector
    // still reads as zeros.
    if (c.op == 0xD4 && c.result == 0) {
        EXPECT_EQ(StoredReservedSectors(bench(), d.id, 128, 1), std::vector<std::uint8_t>(512, 0));
    }
}

// In each fault the third value is how many commands of that code pass first and the fourth how
// many then fail. {1, 3} lets the piece at 0 through and fails the one at 128 three times, so the
// fourth attempt succeeds; {1, 4} uses up all four. The pair {0, 3} and {4, 3} fails the first
// piece three times, lets its fourth attempt pass, then does the same to the second piece, showing
// that the attempts are counted anew for each piece.
const FaultCase kFaultCases[] = {
    {"ReadRecoversOnTheFourthAttempt", 0xD3, {{0xD3, std::nullopt, 1, 3}}, 1, {0, 128, 128, 128, 128, 256}},
    {"ReadGivesUpAfterFourAttempts", 0xD3, {{0xD3, std::nullopt, 1, 4}}, 0, {0, 128, 128, 128, 128}},
    {"EveryPieceGetsItsOwnFourAttempts",
     0xD3,
     {{0xD3, std::nullopt, 0, 3}, {0xD3, std::nullopt, 4, 3}},
     1,
     {0, 0, 0, 0, 128, 128, 128, 128, 256}},
    {"WriteIsNotRetried", 0xD4, {{0xD4, std::nullopt, 1, 1}}, 0, {0, 128}},
};

INSTANTIATE_TEST_SUITE_P(Faults, HiddenFaultsTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace wqx::test
