// The serial counter never gives a value twice, whoever draws at the same time, and a
// state file that is not a counter is an error rather than a fresh start.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apply/serial_counter.h"
#include "errors.h"
#include "temp_dir.h"

namespace wqx::cli::apply {
namespace {

// Drawers at the same time with a counter object each (separate runs) or one between
// them (the workers of one run, whose draws are written together).
class SerialCounterDrawers : public ::testing::TestWithParam<bool> {};

TEST_P(SerialCounterDrawers, NeverShareAValue) {
    const bool shared = GetParam();
    const testsupport::TempDir dir;
    const auto recipe = dir.path() / "line.json";
    constexpr int kDrawers = 8, kDraws = 25;
    const SerialCounter common(recipe, 100);
    std::vector<std::vector<std::uint64_t>> drawn(kDrawers);
    std::vector<std::thread> drawers;
    for (int d = 0; d < kDrawers; ++d)
        drawers.emplace_back([&, d] {
            const SerialCounter own(recipe, 100);
            const SerialCounter& counter = shared ? common : own;
            for (int i = 0; i < kDraws; ++i) drawn[d].push_back(counter.draw());
        });
    for (std::thread& t : drawers) t.join();
    std::vector<std::uint64_t> all;
    for (const auto& values : drawn) {
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));  // one drawer's draws in the order asked
        all.insert(all.end(), values.begin(), values.end());
    }
    std::sort(all.begin(), all.end());
    std::vector<std::uint64_t> expected(kDrawers * kDraws);
    std::iota(expected.begin(), expected.end(), 100);
    EXPECT_EQ(all, expected);
    EXPECT_EQ(SerialCounter(recipe, 1).draw(), 300u);  // the file, not the start, says what is next
}

INSTANTIATE_TEST_SUITE_P(SerialCounterTest, SerialCounterDrawers, ::testing::Values(false, true),
                         [](const auto& row) { return row.param ? "OneCounterBetweenThem" : "ACounterEach"; });

// Draws waiting on one counter whose state is corrupt all fail, and none is given a value.
TEST(SerialCounterTest, DrawsWaitingOnACorruptStateAllFail) {
    const testsupport::TempDir dir;
    const auto recipe = dir.path() / "line.json";
    std::ofstream(dir.path() / "line.json.counter") << "not json";
    const SerialCounter counter(recipe, 1);
    std::atomic<int> failed{0};
    std::vector<std::thread> drawers;
    for (int d = 0; d < 6; ++d)
        drawers.emplace_back([&] {
            try {
                counter.draw();
            } catch (const CliError&) {
                ++failed;
            }
        });
    for (std::thread& t : drawers) t.join();
    EXPECT_EQ(failed.load(), 6);
}

TEST(SerialCounterTest, AStateThatIsNoCounterIsAnError) {
    const testsupport::TempDir dir;
    const auto recipe = dir.path() / "line.json";
    std::ofstream(dir.path() / "line.json.counter") << "{\"next\": \"seven\"}";
    try {
        SerialCounter(recipe, 1).draw();
        ADD_FAILURE() << "a corrupt counter state was taken";
    } catch (const CliError& e) {
        EXPECT_EQ(e.status(), ExitStatus::Failed);
    }
    std::ifstream in(dir.path() / "line.json.counter");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"next\": \"seven\"}");
}

}  // namespace
}  // namespace wqx::cli::apply
