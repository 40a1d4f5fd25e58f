// A unit named by its volume or its device's serial wherever a letter is taken, and
// `list` showing those names, on a bench.
#include <string>

#include <gtest/gtest.h>

#include "bench_fixture.h"

namespace wqx::cli::test {
namespace {

class UnitNameCommandsTest : public BenchTest {
protected:
    void SetUp() override {
        BenchTest::SetUp();
        for (const char* serial : {"WQX000000001", "TWIN", "TWIN"}) {
            const auto added = on_bench({"bench", "add", "--capacity", "64M", "--serial", serial});
            ASSERT_EQ(added.status, 0) << added.err;  // D, E, F
        }
    }
};

TEST_F(UnitNameCommandsTest, CommandsTakeAUnitsNameForItsLetter) {
    const struct {
        const char* name;
        const char* serial;
    } cases[] = {
        {"serial:WQX000000001", "WQX000000001"},
        {"\\\\.\\E:", "TWIN"},
        {"D", "WQX000000001"},
        {"f:", "TWIN"},
    };
    for (const auto& c : cases) {
        const auto doc = json({"serial", c.name});
        EXPECT_EQ(doc["serial"], c.serial) << c.name;
    }
    // The serial follows its device when the letters shift: D: leaves, another device
    // takes it, and the first one comes back on G:.
    ASSERT_EQ(on_bench({"bench", "unplug", "serial:WQX000000001"}).status, 0);
    ASSERT_EQ(on_bench({"bench", "add", "--capacity", "64M", "--serial", "NEWCOMER"}).status, 0);
    ASSERT_EQ(json({"bench", "plug", "1"})["letters"][0], "G");
    EXPECT_EQ(json({"serial", "serial:WQX000000001"})["serial"], "WQX000000001");
    EXPECT_EQ(json({"serial", "D"})["serial"], "NEWCOMER");
    EXPECT_EQ(json({"eject", "serial:WQX000000001"})["ok"], true);
}

TEST_F(UnitNameCommandsTest, NamesThatFitNoUnitOrSeveralAreRefused) {
    const struct {
        std::initializer_list<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"info", "serial:NOBODY"}, 3, "no unit of the controller is named \"serial:NOBODY\""},
        {{"info", "\\\\.\\Q:"}, 3, "no unit of the controller is named"},
        {{"info", "/dev/sdb"}, 3, "no unit of the controller is named \"/dev/sdb\""},
        {{"info", "serial:TWIN"}, 2, "fits units of more than one device"},
        {{"eject", "serial:TWIN"}, 2, "fits units of more than one device"},
        {{"bench", "unplug", "serial:TWIN"}, 2, "fits units of more than one device"},
        {{"bench", "export", "serial:NOBODY", "out.img"}, 3, "no unit of the controller is named"},
        {{"info", "sdb"}, 2, "expected a drive letter (D or D:), a device node"},
        {{"info", "DE"}, 2, "expected a drive letter"},
    };
    for (const auto& c : cases) {
        const auto r = on_bench(c.args);
        EXPECT_EQ(r.status, c.status) << *c.args.begin() << " " << *(c.args.begin() + 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Nothing was ejected or unplugged by the refused names.
    const auto listed = json({"bench", "list"});
    for (const auto& d : listed["devices"]) EXPECT_EQ(d["state"], "plugged");
}

TEST_F(UnitNameCommandsTest, ListShowsEachUnitsVolumeAndSerial) {
    const auto doc = json({"list"});
    ASSERT_FALSE(doc["devices"].empty());
    EXPECT_EQ(doc["devices"][0]["serial"], "WQX000000001");
    EXPECT_EQ(doc["devices"][0]["units"][0]["volume"], "\\\\.\\D:");
    EXPECT_FALSE(doc["devices"][0].contains("usb_path"));
    const auto text = on_bench({"list"});
    EXPECT_NE(text.out.find("WQX000000001  "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("D:disk(\\\\.\\D:)"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace wqx::cli::test
