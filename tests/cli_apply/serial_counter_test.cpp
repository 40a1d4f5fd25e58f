// The serial counter never gives a value twice, whoever draws at the same time, and a
// state file that is not a counter is an error rather than a fresh start.
#include <algorithm>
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

TEST(SerialCounterTest, DrawsAtTheSameTimeNeverShareAValue) {
    const testsupport::TempDir dir;
    const auto recipe = dir.path() / "line.json";
    constexpr int kDrawers = 8, kDraws = 25;
    std::vector<std::vector<std::uint64_t>> drawn(kDrawers);
    std::vector<std::thread> drawers;
    for (int d = 0; d < kDrawers; ++d)
        drawers.emplace_back([&, d] {
            const SerialCounter counter(recipe, 100);  // one object each, as separate runs have
            for (int i = 0; i < kDraws; ++i) drawn[d].push_back(counter.draw());
        });
    for (std::thread& t : drawers) t.join();
    std::vector<std::uint64_t> all;
    for (const auto& values : drawn) all.insert(all.end(), values.begin(), values.end());
    std::sort(all.begin(), all.end());
    std::vector<std::uint64_t> expected(kDrawers * kDraws);
    std::iota(expected.begin(), expected.end(), 100);
    EXPECT_EQ(all, expected);
    EXPECT_EQ(SerialCounter(recipe, 1).draw(), 300u);  // the file, not the start, says what is next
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
