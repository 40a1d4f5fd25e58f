// The bench commands, run end to end on a temporary bench.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bench_fixture.h"
#include "sim/machine/bench.h"
#include "support/allocated_bytes.h"

namespace wqx::cli::test {
namespace {

// Runs the tool's bench subcommands one process at a time, so what a later command sees has come
// through the bench folder on disk. The BenchTest cases start from a bench initialised in SetUp,
// while the ToolTest case makes its own. Where success is expected and the document matters, a
// test calls json(), which fails it on a nonzero exit; where the text or the status is the subject
// it calls on_bench(). The two helpers below pick one device out of a list document and record a
// failure when it is not as expected.
nlohmann::json only_device(const nlohmann::json& list) {
    EXPECT_EQ(list["devices"].size(), 1u) << list.dump();
    // EXPECT_EQ lets the test go on, so an empty list has to be handled here: indexing element 0
    // of an empty const array is undefined.
    return list["devices"].empty() ? nlohmann::json{} : list["devices"][0];
}

// Looks the device up by id, so callers need not rely on the order of the list. A miss is recorded
// as a failure and gives a null value, on which the callers' comparisons then fail as well.
nlohmann::json device_with_id(const nlohmann::json& list, const nlohmann::json& id) {
    for (const auto& d : list["devices"]) {
        if (d["id"] == id) return d;
    }
    ADD_FAILURE() << "no device " << id << " in " << list.dump();
    return {};
}

TEST_F(ToolTest, InitCreatesABenchOfEachSystemFamily) {
    for (const std::string os : {"nt", "vista", "legacy"}) {
        // One folder per family, because init on an existing bench keeps the family it already
        // has.
        const auto dir = (temp_ / os).string();
        const auto init = tool({"--bench", dir, "--json", "bench", "init", "--os", os});
        ASSERT_EQ(init.status, 0) << init.out << init.err;
        EXPECT_EQ(init.json()["os"], os);
        const auto list = tool({"--bench", dir, "--json", "bench", "list"});
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_EQ(list.json()["devices"], nlohmann::json::array());
    }
}

TEST_F(BenchTest, InitAgainKeepsTheBenchItsDevicesAndItsFamily) {
    json({"bench", "add"});
    // SetUp gave no --os and got nt; asking for legacy now still succeeds, but the answer names
    // the family that was kept.
    EXPECT_EQ(json({"bench", "init", "--os", "legacy"})["os"], "nt");
    EXPECT_EQ(json({"bench", "list"})["devices"].size(), 1u);
}

TEST_F(BenchTest, AddWithDefaultsMakesAPluggedFourGigabyteDeviceOnD) {
    const auto added = json({"bench", "add"});
    EXPECT_EQ(added["bench_model"], "4190");
    EXPECT_EQ(added["model"], "WQ4190A");
    EXPECT_EQ(added["letters"], nlohmann::json::array({"D"}));

    const auto device = only_device(json({"bench", "list"}));
    EXPECT_EQ(device["id"], added["id"]);
    EXPECT_EQ(device["bench_model"], "4190");
    // 4 << 21 is 8,388,608 sectors, which at 512 bytes each is 4 GiB.
    EXPECT_EQ(device["capacity_sectors"], 4ull << 21);
    EXPECT_EQ(device["plugged"], true);
    EXPECT_EQ(device["letters"], nlohmann::json::array({"D"}));
    EXPECT_EQ(device["signature"], "WQX");
    EXPECT_EQ(device["pid"], "1000");
    EXPECT_FALSE(device["serial"].get<std::string>().empty());
}

TEST_F(BenchTest, DevicesAddedWithoutASerialGetDifferentOnes) {
    json({"bench", "add"});
    json({"bench", "add"});
    const auto list = json({"bench", "list"});
    // Fatal on purpose: the next line indexes both devices.
    ASSERT_EQ(list["devices"].size(), 2u);
    EXPECT_NE(list["devices"][0]["serial"], list["devices"][1]["serial"]);
}

// Combines the bench fixture with a model name, so each model runs on a fresh bench that holds one
// device.
class AddModel : public BenchTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AddModel, KeepsEveryChosenPropertyAndPrintsTheLetters) {
    const std::string model = GetParam();
    // Added in text mode to see the printed letters; the properties are then read back by a second
    // command, which shows they were stored and not just echoed.
    const auto text = on_bench({"bench", "add", "--model", model, "--capacity", "64M", "--serial", "SN-" + model,
                                "--signature", "bar", "--pid", "0x2a"});
    ASSERT_EQ(text.status, 0) << text.err;

    const auto device = only_device(json({"bench", "list"}));
    EXPECT_EQ(device["bench_model"], model);
    // A mebibyte is 2048 sectors of 512 bytes, so 64M must come back as 131,072.
    EXPECT_EQ(device["capacity_sectors"], 64u * 2048);
    EXPECT_EQ(device["serial"], "SN-" + model);
    EXPECT_EQ(device["signature"], "bar");
    // The id given as 0x2a is reported as four upper-case hex digits without a prefix.
    EXPECT_EQ(device["pid"], "002A");
    // Without this check a device with no letters would skip the loop and pass.
    ASSERT_FALSE(device["letters"].empty());
    for (const auto& letter : device["letters"]) {
        EXPECT_NE(text.out.find(letter.get<std::string>() + ":"), std::string::npos) << text.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, AddModel, ::testing::Values("older", "variant", "4187", "4190", "4190qt"));

TEST_F(BenchTest, ListTextHasAHeaderAndARowPerDevice) {
    const auto empty = on_bench({"bench", "list"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_NE(empty.out.find("no devices"), std::string::npos) << empty.out;
    // The "no devices" text is a remark, not a result, so --quiet leaves nothing at all.
    EXPECT_EQ(on_bench({"--quiet", "bench", "list"}).out, "");

    json({"bench", "add", "--serial", "FIRST"});
    // 2049 sectors is one more than a mebibyte, so the row has to show the sector count, where the
    // default device shows 4G.
    json({"bench", "add", "--model", "older", "--capacity", "2049s", "--serial", "SECOND"});
    const auto list = on_bench({"bench", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    std::istringstream lines(list.out);
    std::string header, first, second, extra;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    // The header and two rows have been read, so a further line would mean stray output.
    EXPECT_FALSE(std::getline(lines, extra)) << list.out;
    for (const char* column : {"ID", "MODEL", "CAPACITY", "STATE", "LETTERS", "SERIAL"}) {
        EXPECT_NE(header.find(column), std::string::npos) << header;
    }
    for (const char* field : {"4190", "4G", "plugged", "D:", "FIRST"}) {
        EXPECT_NE(first.find(field), std::string::npos) << first;
    }
    for (const char* field : {"older", "2049s", "E:", "SECOND"}) {
        EXPECT_NE(second.find(field), std::string::npos) << second;
    }
}

// With an id, the list holds that device only, and nothing once it is gone.
TEST_F(BenchTest, ListOfOneIdShowsThatDeviceOrNone) {
    json({"bench", "add", "--serial", "FIRST"});
    const auto second = json({"bench", "add", "--serial", "SECOND"})["id"];
    const std::string id = std::to_string(second.get<int>());
    EXPECT_EQ(only_device(json({"bench", "list", id}))["serial"], "SECOND");

    ASSERT_EQ(on_bench({"bench", "remove", id}).status, 0);
    EXPECT_EQ(json({"bench", "list", id})["devices"], nlohmann::json::array());
    // An id that matches nothing is still a successful list: status 0, with the text naming the
    // id.
    const auto text = on_bench({"bench", "list", id});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("no device " + id), std::string::npos) << text.out;
    EXPECT_EQ(on_bench({"bench", "list", "E"}).status, 2) << "an id is a number";
}

// One device on D, another on E; hot-plug moves letters to the lowest free ones.
TEST_F(BenchTest, HotPlugFreesAndReassignsLetters) {
    const auto first = json({"bench", "add"})["id"];
    const auto second = json({"bench", "add"})["id"];

    // A letter may be given in lower case and with a colon; "d:" means the same device as "D".
    const auto unplugged = json({"bench", "unplug", "d:"});
    EXPECT_EQ(unplugged["id"], first);
    auto list = json({"bench", "list"});
    EXPECT_EQ(device_with_id(list, first)["plugged"], false);
    EXPECT_EQ(device_with_id(list, first)["letters"], nlohmann::json::array());
    EXPECT_EQ(on_bench({"bench", "unplug", "D"}).status, 3) << "D: went with the device";

    // The first device is unplugged, so D is free. The replug gives up E and takes the lowest free
    // letter, which moves the second device to D.
    const auto replugged = json({"bench", "replug", "E"});
    EXPECT_EQ(replugged["id"], second);
    EXPECT_EQ(replugged["letters"], nlohmann::json::array({"D"}));

    // An unplugged device has no letter to be named by, so its id is used. D is now taken, so it
    // gets E and the two devices have swapped letters.
    const auto plugged = json({"bench", "plug", std::to_string(first.get<int>())});
    EXPECT_EQ(plugged["letters"], nlohmann::json::array({"E"}));
    list = json({"bench", "list"});
    EXPECT_EQ(device_with_id(list, first)["letters"], nlohmann::json::array({"E"}));
    EXPECT_EQ(device_with_id(list, second)["letters"], nlohmann::json::array({"D"}));
}

TEST_F(BenchTest, PlugOfAPluggedDeviceKeepsItsLetters) {
    const auto id = json({"bench", "add"})["id"].get<int>();
    // Plugging twice is no error, since json() demands status 0, and the device is not moved to
    // another letter.
    EXPECT_EQ(json({"bench", "plug", std::to_string(id)})["letters"], nlohmann::json::array({"D"}));
}

TEST_F(BenchTest, ExportWritesTheWholeUnitAsASparseFile) {
    json({"bench", "add"});
    const auto image = temp_ / "unit.img";
    const auto exported = json({"bench", "export", "D", image.string()});
    EXPECT_EQ(exported["bytes"], 4ull << 30);
    ASSERT_EQ(std::filesystem::file_size(image), 4ull << 30);
    // The length counts holes too, so it cannot tell a sparse file from one filled with zeros. The
    // allocated space is therefore bounded as well, at 1/64 of the 4 GiB.
    EXPECT_LT(testsupport::AllocatedBytes(image), 64ull << 20) << "a factory-fresh unit is all holes";
}

TEST_F(BenchTest, TraceShowsTheDeviceEventsAndClears) {
    json({"bench", "add"});
    json({"bench", "replug", "D"});
    const auto entries = json({"bench", "trace", "D"})["entries"];
    // The add accounts for one plug, the replug for an unplug and a plug. The bound is a minimum,
    // so other entries may be there too.
    ASSERT_GE(entries.size(), 3u) << "plug, unplug, plug: " << entries.dump();
    const auto text = on_bench({"bench", "trace", "D"});
    // One line per entry, compared with the earlier JSON call; equal counts also show that reading
    // the trace adds nothing to it.
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.out.begin(), text.out.end(), '\n')), entries.size()) << text.out;
    EXPECT_NE(text.out.find("unplug"), std::string::npos) << text.out;

    const auto cleared = on_bench({"--quiet", "bench", "trace", "D", "--clear"});
    EXPECT_EQ(cleared.status, 0);
    EXPECT_EQ(cleared.out, "");
    EXPECT_EQ(json({"bench", "trace", "D"})["entries"], nlohmann::json::array());
}

TEST_F(BenchTest, FaultsReachTheDeviceAsGivenAndClear) {
    const auto id = json({"bench", "add"})["id"].get<std::uint32_t>();
    json({"bench", "fault", "D", "--command", "12"});
    // This fault joins the first one instead of replacing it. The first gave neither --after nor
    // --count and is listed with the defaults 0 and 1.
    const auto listed = json({"bench", "fault", "D", "--command", "f0:2a", "--after", "2", "--count", "0"});
    EXPECT_EQ(listed["faults"], nlohmann::json::parse(R"([{"op": "12", "sub": null, "after": 0, "count": 1},
                                                          {"op": "F0", "sub": "2A", "after": 2, "count": 0}])"));
    {
        // Opens the bench in this process to check what the device itself holds, not what the tool
        // prints. The block ends this use before the next command opens the same folder.
        auto bench = sim::Bench::open(bench_dir());
        // Opcodes are read as hex without a prefix: "12" is 0x12, that is 18. A count of 0 sets no
        // limit, which the text below prints as "always".
        const std::vector<sim::Fault> expected{{0x12, std::nullopt, 0, 1}, {0xF0, 0x2A, 2, 0}};
        EXPECT_EQ(bench.controller(id).faults(), expected);
    }
    const auto text = on_bench({"bench", "fault", "D"});
    EXPECT_NE(text.out.find("F0:2A after 2 matches, always"), std::string::npos) << text.out;

    EXPECT_EQ(json({"bench", "fault", "D", "--clear"})["faults"], nlohmann::json::array());
    EXPECT_TRUE(sim::Bench::open(bench_dir()).controller(id).faults().empty());
}

}  // namespace
}  // namespace wqx::cli::test
