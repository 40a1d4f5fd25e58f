// `serial`, `readonly`, `raw` and `info`, end to end.
#include "tests/cli_reserved/device_tool_test.h"

namespace wqx::cli::test {
namespace {

// WRITE(10) of one sector at LBA 0, as the raw command takes it.
const std::string kWrite10 = "2a 00 00 00 00 00 00 00 01 00";

// One device with two units serves each test: a CD-ROM and a disk behind separate letters, sharing
// the serial RO-1. The tests address a unit by its letter, except for readonly, which takes the
// serial and a unit number.
class IdentityCommandsTest : public DeviceToolTest {
protected:
    void SetUp() override {
        DeviceToolTest::SetUp();
        const auto letters = add(wqx::test::Layout(2, 1024, 4096), "4190", "RO-1");
        // The units come back in order, the CD-ROM first, so the disk is unit 1. The readonly
        // tests rely on that number.
        cdrom_ = letter(letters.at(0));
        disk_ = letter(letters.at(1));
        write("sector.bin", wqx::test::RandomBytes(512, 51));
    }

    // Gives only the exit status, as a probe of whether the unit takes writes at the moment: 0
    // when it does, 1 when it refuses.
    int raw_write(const std::string& unit) {
        return run_json({"raw", unit, "out", kWrite10, "--data", file("sector.bin")}).status;
    }

    std::string cdrom_, disk_;
};

TEST_F(IdentityCommandsTest, SerialNamesTheDevice) {
    EXPECT_EQ(json({"serial", disk_})["serial"], "RO-1");
    // The serial belongs to the device, so the CD-ROM's letter gives the same answer as the
    // disk's.
    EXPECT_EQ(on_bench({"serial", cdrom_}).out, "RO-1\n");
}

TEST_F(IdentityCommandsTest, ReadOnlyOnRefusesWritesAndOffAllowsThem) {
    // The write has to work beforehand; otherwise the refusal after "on" would prove nothing about
    // the switch.
    ASSERT_EQ(raw_write(disk_), 0);
    const auto on = json({"readonly", "RO-1", "1", "on"});
    EXPECT_EQ(on["ok"], true);
    EXPECT_EQ(on["message"], "Enable Lun1 Read Only Success!");
    EXPECT_EQ(raw_write(disk_), 1);
    const auto off = json({"readonly", "RO-1", "1", "off"});
    EXPECT_EQ(off["message"], "Disable Lun1 Read Only Success!");
    EXPECT_EQ(raw_write(disk_), 0);
}

TEST_F(IdentityCommandsTest, ReadOnlyRefusals) {
    // Unit 5 is a valid number that the device fails on (1), "one" is no number (2), and no device
    // has the serial RO-2 (3).
    const struct {
        std::vector<std::string> args;
        int status;
        std::string error;
    } cases[] = {
        {{"readonly", "RO-1", "5", "on"}, 1, "Enable Lun5 Read Only Fail!"},
        {{"readonly", "RO-1", "one", "on"}, 2, "one"},
        {{"readonly", "RO-2", "1", "on"}, 3, "RO-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        const auto result = run_json(c.args);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        EXPECT_NE(result.json()["error"].get<std::string>().find(c.error), std::string::npos) << result.out;
    }
}

// A failed operation names what the unit answered to the command it refused, as
// sg3_utils does: on stderr after the failure, in JSON as `sense`.
TEST_F(IdentityCommandsTest, DeviceRefusalsNameTheirStatusSenseKeyAndAdditionalSense) {
    const struct {
        const char* name;
        std::vector<std::string> setup, undo;  // commands run before and after, or none
        std::vector<std::string> args;
        int key, asc;
        std::string text;  // after "the device answered CHECK CONDITION (status 0x02), "; "" for no answer
    } cases[] = {
        {"an unknown operation code", {}, {}, {"raw", disk_, "in", "ff"}, 5, 0x20,
         "ILLEGAL REQUEST (sense key 0x5), additional sense: Invalid command operation code (ASC 0x20, ASCQ 0x00)"},
        {"a write to a read-only unit", {"readonly", "RO-1", "1", "on"}, {"readonly", "RO-1", "1", "off"},
         {"raw", disk_, "out", kWrite10, "--data", file("sector.bin")}, 7, 0x27,
         "DATA PROTECT (sense key 0x7), additional sense: Write protected (ASC 0x27, ASCQ 0x00)"},
        {"a reserved-area read the device fails", {"bench", "fault", disk_, "--command", "D3", "--count", "0"},
         {"bench", "fault", disk_, "--clear"},
         {"hidden", "read", disk_, "0", "1", file("out.bin"), "--direct"}, 4, 0x44,
         "HARDWARE ERROR (sense key 0x4), additional sense: Internal target failure (ASC 0x44, ASCQ 0x00)"},
        {"a failure no unit refused", {}, {}, {"zone", "ls", disk_}, 0, 0, ""},
    };
    for (const auto& c : cases) {
        if (!c.setup.empty()) {
            ASSERT_EQ(run_json(c.setup).status, 0) << c.name;
        }
        const auto doc = run_json(c.args);
        EXPECT_EQ(doc.status, 1) << c.name << ": " << doc.out;
        EXPECT_EQ(doc.json().contains("sense"), !c.text.empty()) << c.name << ": " << doc.out;
        if (!c.text.empty()) {
            const auto sense = doc.json()["sense"];
            EXPECT_EQ(sense["status"], 2) << c.name;
            EXPECT_EQ(sense["status_name"], "CHECK CONDITION") << c.name;
            EXPECT_EQ(sense["sense_key"], c.key) << c.name;
            EXPECT_EQ(sense["asc"], c.asc) << c.name;
            EXPECT_EQ(sense["ascq"], 0) << c.name;
            EXPECT_NE(c.text.find(sense["sense_key_name"].get<std::string>()), std::string::npos) << c.name;
            EXPECT_NE(c.text.find(sense["asc_name"].get<std::string>()), std::string::npos) << c.name;
        }
        std::vector<std::string> text_args{"--bench", bench_dir()};
        text_args.insert(text_args.end(), c.args.begin(), c.args.end());
        const auto text = tool(text_args);
        const std::string answer = "wqxtool: the device answered CHECK CONDITION (status 0x02), " + c.text + "\n";
        EXPECT_EQ(text.err.find("the device answered") != std::string::npos, !c.text.empty()) << c.name << text.err;
        EXPECT_TRUE(c.text.empty() || text.err.find(answer) != std::string::npos) << c.name << ": " << text.err;
        if (!c.undo.empty()) {
            ASSERT_EQ(run_json(c.undo).status, 0) << c.name;
        }
    }
}

TEST_F(IdentityCommandsTest, RawCommandsCarryTheirDataBothWays) {
    // INQUIRY: the controller's signature at bytes 5-7.
    const auto inquiry = json({"raw", disk_, "in", "12 00 00 00 24 00", "--length", "36"});
    EXPECT_EQ(inquiry["hex"].get<std::string>().substr(10, 6), "575158");

    // Reserved sector 3 out, and back in to a file.
    const auto sent = json({"raw", disk_, "out", "d4:00:00:00:00:03:00:00:01", "--data", file("sector.bin")});
    EXPECT_EQ(sent["bytes"], 512);
    json({"raw", disk_, "in", "d3000000000300000100", "--out", file("back.bin")});
    EXPECT_EQ(read("back.bin"), read("sector.bin"));

    const auto refused = run_json({"raw", disk_, "in", "f0 77 00 00 00 00 00 00 00 00 00 01"});
    EXPECT_EQ(refused.status, 1);
    // Usage errors: a byte split across a blank, a data phase no transport carries.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"raw", disk_, "in", "f0 0"},
                                                 {"raw", disk_, "in", "2 8"},
                                                 {"raw", disk_, "in", "28 0 0"},
                                                 {"raw", disk_, "in", "28", "--length", "65537"},
                                                 {"raw", disk_, "in", "28", "--length", "4294967295"},
                                                 {"raw", disk_, "out", "2a", "--length", "65537"}}) {
        const auto bad = run_json(args);
        EXPECT_EQ(bad.status, 2) << args[3] << " " << bad.out;
    }
    EXPECT_EQ(run_json({"raw", disk_, "in", "28 00 00 00 00 00 00 00 80 00", "--length", "65536"}).status, 0);
}

TEST_F(IdentityCommandsTest, InfoCarriesTheFieldsScriptsUse) {
    // The identifiers are compared as text, vid and pid without a 0x prefix, while family is a
    // number and the two login fields are booleans.
    const auto info = json({"info", disk_});
    EXPECT_EQ(info["serial"], "RO-1");
    EXPECT_EQ(info["vid"], "1E3D");
    EXPECT_EQ(info["pid"], "1000");
    EXPECT_EQ(info["model"], "WQ4190A");
    EXPECT_EQ(info["family"], 9);
    EXPECT_EQ(info["password_set"], false);
    EXPECT_EQ(info["login_open"], true);
    EXPECT_EQ(info["version"], "J0507");
}

}  // namespace
}  // namespace wqx::cli::test
