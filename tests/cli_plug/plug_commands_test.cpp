// eject, restart, rescan, hide and drives, as a script runs them on a bench.
#include <string>

#include <gtest/gtest.h>

#include "sim/machine/sim_machine.h"
#include "tests/cli/bench_fixture.h"

namespace wqx::cli::test {
namespace {

// Runs the tool's plug-related commands against a temporary bench and checks exit status, text and
// JSON. Where a command changes a device or the registry, the test opens the bench again from its
// directory and looks at what was stored, because the tool runs and the test share state through
// that directory. Devices come from add() and take letters from D: upwards, so their order decides
// which letter and number a later step refers to.
constexpr char kPolicyKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";

class PlugCommandsTest : public BenchTest {
protected:
    // Opens the bench anew on each call, so the result shows what the last tool run stored. It is
    // a copy: one kept in a variable does not follow later commands.
    sim::BenchDevice device(std::uint32_t id) { return *sim::Bench::open(bench_dir()).device(id); }

    // A failed assertion returns from this helper only and skips its remaining additions; the
    // calling test goes on.
    void add(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(on_bench({"bench", "add", "--capacity", "64M"}).status, 0);
    }
};

TEST_F(PlugCommandsTest, EjectAndRestartTheDeviceBehindTheLetter) {
    // D: and E:, D: unplugged, device 3 takes D:, device 1 comes back on F:.
    add(2);
    ASSERT_EQ(on_bench({"bench", "unplug", "D"}).status, 0);
    add(1);
    ASSERT_EQ(on_bench({"bench", "plug", "1"}).status, 0);
    ASSERT_EQ(device(3).letters.at(0).letter, 'D');

    // The restarted device ends up Plugged as it was before, so only a changed plug order shows
    // that it was really plugged again.
    const auto before = device(1).plug_order;
    EXPECT_EQ(json({"restart", "F"})["ok"], true);
    EXPECT_NE(device(1).plug_order, before);
    EXPECT_EQ(device(3).state, sim::PlugState::Plugged);

    EXPECT_EQ(json({"eject", "D"})["ok"], true);
    EXPECT_EQ(device(3).state, sim::PlugState::Ejected);
    // Letter and device number differ by now (D: is 3, E: is 2, F: is 1), so an eject that took D:
    // for the first device would be caught here.
    EXPECT_EQ(device(1).state, sim::PlugState::Plugged);
    EXPECT_EQ(device(2).state, sim::PlugState::Plugged);

    const auto text = on_bench({"eject", "E"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "ejected the device of E:\n");
    EXPECT_EQ(json({"rescan"})["ok"], true);
}

TEST_F(PlugCommandsTest, RefusalsAndMistakes) {
    add(1);
    const struct {
        std::initializer_list<std::string> args;
        int status;
    } cases[] = {
        {{"eject", "Q"}, 3},
        {{"restart", "Q"}, 3},
        {{"eject"}, 2},
        {{"hide", "E"}, 2},
        {{"hide", "E", "maybe"}, 2},
        {{"drives", "--cdrom", "--disk"}, 2},
        // A fresh bench's shell has no drive policy key to write.
        {{"hide", "E", "on"}, 1},
    };
    for (const auto& c : cases) {
        const auto r = on_bench(c.args);
        EXPECT_EQ(r.status, c.status) << *c.args.begin() << ": " << r.err;
    }
}

TEST_F(PlugCommandsTest, HideWritesTheShellsPolicy) {
    {
        sim::SimMachine host(sim::Bench::open(bench_dir()));
        ASSERT_TRUE(host.registry().create_key(host::RegistryRoot::CurrentUser, kPolicyKey));
    }
    for (const auto& [state, mask] : {std::pair{"on", 16u}, std::pair{"off", 0u}}) {
        EXPECT_EQ(json({"hide", "e", state})["ok"], true) << state;
        sim::SimMachine host(sim::Bench::open(bench_dir()));
        std::uint32_t value = 99;
        EXPECT_TRUE(host.registry().read_dword(host::RegistryRoot::CurrentUser, kPolicyKey, "NoDrives", value));
        EXPECT_EQ(value, mask) << state;
    }
}

TEST_F(PlugCommandsTest, DrivesListsEveryUnitWithPartnerAndOrdinal) {
    add(2);
    const auto doc = json({"drives"});
    ASSERT_EQ(doc["drives"].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string letter(1, static_cast<char>('D' + i));
        EXPECT_EQ(doc["drives"][i]["letter"], letter);
        EXPECT_EQ(doc["drives"][i]["partner"], letter);
        // Ordinals count from 1 while the array counts from 0: entry 1 is E: with ordinal 2.
        EXPECT_EQ(doc["drives"][i]["ordinal"], i + 1);
        EXPECT_EQ(doc["drives"][i]["type"], "disk");
    }
    EXPECT_EQ(json({"drives", "--disk"})["drives"].size(), 2u);
    EXPECT_TRUE(json({"drives", "--cdrom"})["drives"].empty());
    EXPECT_EQ(on_bench({"drives"}).out, "D:  disk  partner D:  device 1\nE:  disk  partner E:  device 2\n");
}

}  // namespace
}  // namespace wqx::cli::test
