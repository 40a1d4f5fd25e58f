// A recipe's steps called in process, on a thread per unit as `apply` runs them: each
// call's output is its own, a unit's refusal stays with the command that met it, and a
// command that ends early (help, a usage error, a question it cannot ask) returns to its
// caller, which keeps its host.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apply/tool_call.h"
#include "bench_fixture.h"
#include "wqx/access.h"
#include "wqx/host.h"

namespace wqx::cli::test {
namespace {

constexpr int kUnits = 4;
constexpr int kRounds = 12;

class ToolCallTest : public BenchTest {
protected:
    void SetUp() override {
        BenchTest::SetUp();
        for (int i = 0; i < kUnits; ++i)
            ASSERT_EQ(on_bench({"bench", "add", "--model", i % 2 ? "variant" : "older", "--capacity", "1G"}).status, 0);
        const nlohmann::json listed = json({"list"});
        for (const auto& d : listed["devices"]) {
            letters_.push_back(d["units"][0]["letter"].get<std::string>());
            serials_.push_back(d["serial"].get<std::string>());
        }
        ASSERT_EQ(letters_.size(), static_cast<std::size_t>(kUnits));
        // As `apply` itself has it: the calling command's host, on the virtual clock.
        ::setenv("WQX_CLOCK", "virtual", 1);
        ASSERT_EQ(WQXUseBench(bench_dir().c_str()), 1);
    }
    void TearDown() override {
        WQXWaitForWorkers();
        WQXUseMachineDevices();
    }
    apply::ChildResult call(std::vector<std::string> args, const std::string& input = {}) const {
        args.insert(args.begin(), {"--bench", bench_dir(), "--json"});
        return apply::call_tool(args, input);
    }
    // `work(unit)` on a thread per unit, all at once.
    template <class Work>
    static void on_every_unit(Work work) {
        std::vector<std::thread> threads;
        for (int unit = 0; unit < kUnits; ++unit) threads.emplace_back(work, unit);
        for (std::thread& t : threads) t.join();
    }

    // `first(round)` `rounds` times on the first unit's thread (true: that call failed as
    // it should), while every other unit reads its serial on its own thread until they
    // are done: how many of the first's did, and whether every read of the others passed.
    template <class First>
    std::pair<int, bool> while_the_others_read(int rounds, First first) const {
        std::atomic<bool> done{false};
        std::atomic<int> as_expected{0}, reads_failed{0};
        on_every_unit([&](int unit) {
            if (unit == 0) {
                for (int round = 0; round < rounds; ++round) as_expected += first(round) ? 1 : 0;
                done = true;
                return;
            }
            while (!done) {
                const nlohmann::json doc = call({"serial", letters_[unit]}).document();
                const bool passed = doc.is_object() && doc.value("ok", false) && !doc.contains("sense") &&
                                    doc.value("serial", "") == serials_[unit];
                reads_failed += passed ? 0 : 1;
            }
        });
        return {as_expected.load(), reads_failed.load() == 0};
    }

    std::vector<std::string> letters_, serials_;
};

// Each call's standard output is one document, of its own unit; nothing of another
// unit's command reaches it, and no call takes the host from the others.
TEST_F(ToolCallTest, UnitsAtOnceEachGetTheirOwnOutput) {
    std::vector<std::vector<std::string>> seen(kUnits);
    on_every_unit([&](int unit) {
        for (int round = 0; round < kRounds; ++round) {
            const apply::ChildResult r = call({"serial", letters_[unit]});
            const nlohmann::json doc = r.document();
            seen[unit].push_back(r.status == 0 && doc.is_object() ? doc.value("serial", "") : r.out + r.err);
        }
    });
    for (int unit = 0; unit < kUnits; ++unit)
        EXPECT_EQ(seen[unit], std::vector<std::string>(kRounds, serials_[unit])) << letters_[unit];
    EXPECT_EQ(WQXIsOnBench(), 1);
}

// One unit's device refuses its serial writes while the others' commands run the whole
// time: every one of its failures names what its device answered (no other unit's
// command took the answer first), and the others pass without one.
TEST_F(ToolCallTest, ARefusalStaysWithTheUnitWhoseCommandMetIt) {
    ASSERT_EQ(on_bench({"bench", "fault", letters_[0], "--command", "F1", "--count", "0"}).status, 0);
    constexpr int kRefusals = 40;
    const auto [refused, others_passed] = while_the_others_read(kRefusals, [&](int round) {
        const nlohmann::json doc = call({"serial", letters_[0], "--set", "REFUSED" + std::to_string(round)}).document();
        return doc.is_object() && !doc.value("ok", true) && doc.contains("sense");
    });
    EXPECT_EQ(refused, kRefusals);
    EXPECT_TRUE(others_passed);
}

// Another program holds one unit's device for longer than its calls wait: each of them
// fails naming that device, and the other units' calls meanwhile pass, naming none.
TEST_F(ToolCallTest, ABusyDeviceStaysWithTheUnitWhoseCommandWaited) {
    const nlohmann::json listed = json({"bench", "list"});
    std::uint32_t id = 0;
    for (const auto& d : listed["devices"])
        if (d["letters"].at(0) == letters_[0]) id = d["id"].get<std::uint32_t>();
    const auto lock_file = std::filesystem::path(bench_dir()) / "devices" / std::to_string(id) / "caller.lock";
    const int held = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    WQXSetDeviceWait(0, nullptr, nullptr);  // the calling command's wait, which its calls share
    const auto [named_busy, others_passed] = while_the_others_read(kRounds, [&](int) {
        const nlohmann::json doc = call({"serial", letters_[0]}).document();
        const std::string error = doc.is_object() ? doc.value("error", "") : "";
        return error.find("device " + letters_[0] + " stayed in use") != std::string::npos;
    });
    ::close(held);
    WQXSetDeviceWait(5000, nullptr, nullptr);
    EXPECT_EQ(named_busy, kRounds);
    EXPECT_TRUE(others_passed);
}

// What ends a command before it works returns its status to the caller, with its text
// in the call's own output; the caller's host stays.
TEST_F(ToolCallTest, ACommandThatEndsEarlyReturnsToItsCaller) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;  // in the call's output
    };
    const std::string unit = letters_[0];
    const std::vector<Case> cases{
        {{"--help"}, 0, "apply"},
        {{"serial", "--help"}, 0, "--set"},
        {{"no-such-command"}, 2, "unknown command"},
        {{"serial", unit, "--set"}, 2, "--set"},
        {{"passwd", unit}, 2, "--password-stdin"},  // no terminal to ask on
        {{"partition", unit, "--mode", "9"}, 2, "mode"},
    };
    for (const Case& c : cases) {
        const apply::ChildResult r = call(c.args);
        const std::string text = c.args.front();
        EXPECT_EQ(r.status, c.status) << text << ": " << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << text << ": " << r.out << r.err;
        EXPECT_EQ(WQXIsOnBench(), 1) << text;
    }
    EXPECT_EQ(call({"serial", unit}).document().value("serial", ""), serials_[0]);
}

// A password step reads its password from the text it is given, not from the tool's
// own standard input, and a second unit's call reads its own.
TEST_F(ToolCallTest, EachCallReadsItsOwnInput) {
    on_every_unit([&](int unit) {
        const std::string password = "pass-" + std::to_string(unit);
        const apply::ChildResult set =
            call({"passwd", letters_[unit], "--password-stdin"}, "\n" + password + "\n");
        EXPECT_EQ(set.status, 0) << set.out << set.err;
    });
    for (int unit = 0; unit < kUnits; ++unit) {
        const std::string other = "pass-" + std::to_string((unit + 1) % kUnits);
        EXPECT_NE(call({"passwd", letters_[unit], "--password-stdin"}, other + "\nx\n").status, 0) << letters_[unit];
        const std::string own = "pass-" + std::to_string(unit);
        EXPECT_EQ(call({"passwd", letters_[unit], "--password-stdin"}, own + "\n" + own + "\n").status, 0)
            << letters_[unit];
    }
}

}  // namespace
}  // namespace wqx::cli::test
