// `list` and `info` on a bench with devices of several models.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "bench_fixture.h"

namespace wqx::cli::test {
namespace {

// Checks the tool's device commands list, info and eject against a bench that holds one device of
// each model in a table. The table order fixes the letters, so entry i is expected on letter 'D' +
// i, and the tests compute letters from indexes. A new entry therefore goes at the end, or the
// letters and positions written out in the tests change their meaning.
struct ModelCase {
    const char* model;
    int family;        // the family code the lock finds
    const char* name;  // the model name the controller reports
};

constexpr ModelCase kModels[] = {
    {"older", 0, "WQ4172A"}, {"variant", 5, "WQ4172D"}, {"4187", 9, "WQ4187A"},
    {"4190", 9, "WQ4190A"},  {"4190qt", 17, "4190QT"},
};

// Starts with the empty bench of BenchTest; a test that wants devices calls add_every_model()
// first, before it uses a letter.
class DeviceCommandsTest : public BenchTest {
protected:
    // Adds one device per model, in table order; they take D:, E:, F:, ...
    void add_every_model() {
        for (const ModelCase& m : kModels) {
            const auto added = on_bench({"bench", "add", "--model", m.model, "--capacity", "256M"});
            ASSERT_EQ(added.status, 0) << added.err;
        }
    }
};

TEST_F(DeviceCommandsTest, ListGroupsTheLettersOfEachDeviceWithItsSerialAndModel) {
    add_every_model();
    const auto doc = json({"list"});
    ASSERT_EQ(doc["letters"].size(), std::size(kModels));
    ASSERT_EQ(doc["devices"].size(), std::size(kModels));
    const auto bench = json({"bench", "list"});
    // Relies on both listings following the order of adding: index 0 is D and index 4, the last,
    // is H.
    for (std::size_t i = 0; i < std::size(kModels); ++i) {
        const auto& device = doc["devices"][i];
        const std::string letter(1, static_cast<char>('D' + i));
        EXPECT_EQ(doc["letters"][i], letter);
        EXPECT_EQ(device["letters"], nlohmann::json::array({letter}));
        EXPECT_EQ(device["serial"], bench["devices"][i]["serial"]);
        EXPECT_EQ(device["model"], kModels[i].name);
        // The tool's list and bench list must agree on the reported name, while bench_model keeps
        // the name given to --model.
        EXPECT_EQ(bench["devices"][i]["model"], kModels[i].name) << "one spelling of a model in every listing";
        EXPECT_EQ(bench["devices"][i]["bench_model"], kModels[i].model);
        EXPECT_EQ(device["units"][0]["type"], "disk");
    }
    const auto text = on_bench({"list"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("D:disk"), std::string::npos) << text.out;
}

TEST_F(DeviceCommandsTest, InfoReportsTheFamilyTheLockFoundWhateverWasLockedBefore) {
    add_every_model();
    // Every device after every other one: the identification must not depend on the order.
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < std::size(kModels); ++i) {
            // Round 0 visits D to H and round 1 visits H to D, so a neighbouring pair such as 4187
            // and 4190 is met in both orders.
            const std::size_t k = round == 0 ? i : std::size(kModels) - 1 - i;
            const auto doc = json({"info", std::string(1, static_cast<char>('D' + k))});
            // 4187 and 4190 share family 9, so the model name on the next line is what tells them
            // apart.
            EXPECT_EQ(doc["family"], kModels[k].family) << kModels[k].model;
            EXPECT_EQ(doc["model"], kModels[k].name);
            EXPECT_EQ(doc["vid"], "1E3D");
        }
}

TEST_F(DeviceCommandsTest, ListOfAnEmptyBenchSucceedsWithNoLetters) {
    const auto doc = json({"list"});
    EXPECT_TRUE(doc["letters"].empty());
    EXPECT_TRUE(doc["devices"].empty());
}

TEST_F(DeviceCommandsTest, InfoOfALetterWithoutAUnitIsNoSuchDevice) {
    add_every_model();
    // The five devices take D to H, which leaves W without a unit.
    EXPECT_EQ(on_bench({"info", "W"}).status, 3);
}

TEST_F(DeviceCommandsTest, EjectTakesAwayOnlyThatDevicesLetters) {
    add_every_model();
    const auto removed = json({"eject", "E"});
    EXPECT_EQ(removed["ok"], true);
    const auto doc = json({"list"});
    EXPECT_EQ(doc["letters"].size(), std::size(kModels) - 1);
    for (const auto& letter : doc["letters"]) EXPECT_NE(letter, "E");
    // On a bench the units carry no device nodes of this machine.
    EXPECT_FALSE(doc["devices"][0]["units"][0].contains("nodes"));
    // The first eject took the letter away, so a second one finds no device.
    EXPECT_EQ(on_bench({"eject", "E"}).status, 3);
}

TEST_F(DeviceCommandsTest, ACorruptDeviceFileIsNamedAndLeftAsItWas) {
    add_every_model();
    const auto file = std::filesystem::path(bench_dir()) / "devices" / "1" / "device.json";
    // Writing through an ofstream could create a missing file, so this makes sure that a real
    // device file is being spoiled.
    ASSERT_TRUE(std::filesystem::exists(file));
    { std::ofstream(file) << "{not json"; }
    for (const char* command : {"list", "info"}) {
        std::vector<std::string> args{"--bench", bench_dir(), command};
        if (std::string(command) == "info") args.push_back("D");
        // The arguments differ per command and are built at run time, so this calls tool()
        // directly; on_bench() takes a braced list.
        const auto result = tool(args);
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_NE(result.err.find(file.string()), std::string::npos) << result.err;
    }
    // Reads the file back after both commands, to show that neither repaired nor rewrote it.
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{not json");
}

}  // namespace
}  // namespace wqx::cli::test
