// `strings`, `serial --set`, `reserved-size`, `controller`, `hidden --direct`,
// `format --fat32-direct` and `devices`, end to end.
#include "tests/cli_reserved/device_tool_test.h"

namespace wqx::cli::test {
namespace {

// Drives the controller-level commands through the tool and checks them from two sides: the values
// the tool reports, and the command bytes that the bench trace recorded for the device. A test
// adds a device of a given model, keeps its letter and passes that letter to each later command.
// Rewritten strings and serials are read back after a replug. Refusals are told apart by status: 1
// when the operation fails for that device, 2 when the arguments are unacceptable.
class ControllerCommandsTest : public DeviceToolTest {
protected:
    std::string added(const std::string& model, const std::string& capacity = "8M") {
        const auto d = json({"bench", "add", "--model", model, "--capacity", capacity});
        return d["letters"][0].get<std::string>();
    }
    void replug(const std::string& letter) { json({"bench", "replug", letter}); }
    std::string trace(const std::string& letter) { return on_bench({"bench", "trace", letter}).out; }
};

TEST_F(ControllerCommandsTest, StringsAreRewrittenAndShownAfterAReplug) {
    const std::string d = added("4190");
    const auto before = json({"strings", d});
    EXPECT_EQ(before["manufacturer"], "Generic");
    EXPECT_EQ(before["product"], "USB Flash Disk");
    const auto set = json({"strings", d, "--product", "Stick"});
    EXPECT_EQ(set["ok"], true);
    // Only the product was given, yet the reply carries the manufacturer too: a string left out
    // keeps its value.
    EXPECT_EQ(set["manufacturer"], "Generic");
    replug(d);
    const auto info = json({"info", d});
    EXPECT_EQ(info["manufacturer"], "Generic");
    EXPECT_EQ(info["product"], "Stick");

    // 21 characters are too many for the manufacturer. The status is 2, and the product read
    // afterwards shows that the earlier strings survived the refusal.
    const auto longer = run_json({"strings", d, "--manufacturer", std::string(21, 'm')});
    EXPECT_EQ(longer.status, 2) << longer.out;
    EXPECT_EQ(json({"strings", d})["product"], "Stick");
}

TEST_F(ControllerCommandsTest, SerialIsSetOnAnOlderControllerAndRefusedByANewer) {
    const std::string older = added("older");
    const std::string newer = added("4190");
    const auto set = json({"serial", older, "--set", "LINE-7"});
    EXPECT_EQ(set["ok"], true);
    // The reply alone would not show which command carried the serial, so the trace is searched
    // for its bytes.
    EXPECT_NE(trace(older).find("F1 03 00 00 00 00 00 00 20 00 00 01"), std::string::npos);
    replug(older);
    EXPECT_EQ(json({"serial", older})["serial"], "LINE-7");
    EXPECT_EQ(json({"info", older})["serial"], "LINE-7");

    // The newer model fails a well-formed request with status 1, while 31 characters are refused
    // as bad input with status 2, even on the model that can set a serial.
    EXPECT_EQ(run_json({"serial", newer, "--set", "LINE-8"}).status, 1);
    EXPECT_EQ(run_json({"serial", older, "--set", std::string(31, 's')}).status, 2);
}

// Serials and USB strings follow one rule, the one `bench add` applies to a serial:
// a text outside it is a usage error and nothing is sent.
TEST_F(ControllerCommandsTest, TextsOutsideTheDescriptorRuleAreRefused) {
    const std::string older = added("older");
    const std::string bad[] = {"", "two\nlines", "tab\there", "caf\xC3\xA9", "bell\x07"};
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        on_bench({"bench", "trace", older, "--clear"});
        EXPECT_EQ(run_json({"serial", older, "--set", text}).status, 2);
        EXPECT_EQ(run_json({"strings", older, "--product", text}).status, 2);
        EXPECT_EQ(run_json({"strings", older, "--manufacturer", text}).status, 2);
        EXPECT_EQ(trace(older).find("F1 03"), std::string::npos) << "nothing is written";
        EXPECT_EQ(on_bench({"bench", "add", "--model", "older", "--serial", text}).status, 2);
    }
    EXPECT_EQ(json({"strings", older})["product"], "USB Flash Disk");
    EXPECT_EQ(json({"strings", older, "--product", std::string(20, '~')})["ok"], true) << "20 printable ones";
}

TEST_F(ControllerCommandsTest, ReservedSizeComesFromTheConfigurationBlocks) {
    const auto variant = add(wqx::test::Layout(0, 2048), "variant", "V-1");
    const auto size = json({"reserved-size", letter(variant.at(0))});
    // 2048 sectors of 512 bytes are 1048576 bytes, so both fields must describe the same area.
    EXPECT_EQ(size["bytes"], 1048576);
    EXPECT_EQ(size["sectors"], 2048);
    // The older model is no identified family for it.
    const auto older = add(wqx::test::Layout(0, 2048), "older", "O-1");
    EXPECT_EQ(run_json({"reserved-size", letter(older.at(0))}).status, 1);
}

TEST_F(ControllerCommandsTest, RegistersAndTheEventLog) {
    const std::string d = added("4190");
    // Numbers are taken in hex or decimal: 0x21 here and 33 in the next command are the same
    // register. The value 90 shows up as 5A in the trace.
    EXPECT_EQ(json({"controller", "pair", d, "0x21", "90"})["ok"], true);
    EXPECT_EQ(json({"controller", "byte", d, "33"})["value"], 90);
    json({"controller", "sectors", d, "1", file("log.bin")});
    const auto log = read("log.bin");
    // One sector was asked for, so the file must hold exactly 512 bytes. Stopping here on a
    // shorter file keeps the indexing below within the vector.
    ASSERT_EQ(log.size(), 512u);
    EXPECT_EQ(log[8], 8);  // second record: register 0x21 set to 90
    EXPECT_EQ(log[9], 0x21);
    EXPECT_EQ(log[10], 90);
    const std::string lines = trace(d);
    EXPECT_NE(lines.find("DB 02 00 21 5A"), std::string::npos) << lines;
    EXPECT_NE(lines.find("DB 01 03 21"), std::string::npos) << lines;
    EXPECT_NE(lines.find("DB 03 00 01"), std::string::npos) << lines;

    // 256 is one more than a byte can hold, so it is no register number; a count of zero sectors
    // is refused in the same way.
    EXPECT_EQ(run_json({"controller", "byte", d, "256"}).status, 2);
    EXPECT_EQ(run_json({"controller", "sectors", d, "0", file("none.bin")}).status, 2);
}

TEST_F(ControllerCommandsTest, DirectHiddenTransfersMeetThePieceWiseOnes) {
    const auto letters = add(wqx::test::Layout(0, 1024));
    const std::string d = letter(letters.at(0));
    // Writing directly and reading back without --direct shows that both paths address the same
    // sectors. Two direct transfers alone could agree on a wrong place.
    write("in.bin", wqx::test::RandomBytes(5 * 512, 3));
    json({"hidden", "write", d, "40", file("in.bin"), "--direct"});
    json({"hidden", "read", d, "40", "5", file("out.bin")});
    EXPECT_EQ(read("out.bin"), read("in.bin"));
    json({"hidden", "read", d, "40", "5", file("direct.bin"), "--direct"});
    EXPECT_EQ(read("direct.bin"), read("in.bin"));
    // The start sector 40 is 28 in hex and the count is 05, so the whole transfer went out as one
    // command.
    EXPECT_NE(trace(d).find("D4 00 00 00 00 28 00 00 05"), std::string::npos);
    // 128 sectors fill 65536 bytes; 129 make 66048, and a direct transfer of that size is a usage
    // error.
    EXPECT_EQ(run_json({"hidden", "read", d, "0", "129", file("big.bin"), "--direct"}).status, 2);
}

TEST_F(ControllerCommandsTest, FormatFat32DirectUsesTheDirectSectorPath) {
    const std::string d = added("4190", "64M");
    const auto formatted = json({"format", d, "--fat32-direct", "--label", "LINE"});
    EXPECT_EQ(formatted["ok"], true);
    EXPECT_EQ(formatted["message"], "Format Success");
    // 2A is WRITE(10). The four zero bytes after the flags are block address 0 and the final 20 is
    // the low byte of the length, so this is a write of 32 sectors from the start.
    EXPECT_NE(trace(d).find("sptd 2A 00 00 00 00 00 00 00 20"), std::string::npos);

    // The same model with 8M instead of 64M fails to format. The status becomes 1 and the JSON
    // still carries the message.
    const std::string small = added("4190", "8M");
    const auto refused = run_json({"format", small, "--fat32-direct"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.json()["message"], "Format Fail");
}

TEST_F(ControllerCommandsTest, DevicesListsAndSelectsTheTable) {
    const std::string first = added("4190");
    const std::string second = added("older");
    const auto table = json({"devices"});
    EXPECT_EQ(table["count"], 2);
    EXPECT_EQ(table["devices"][1]["letter"], second);
    // The selection counts from 0, so 1 picks the second device, the same entry as index 1 of the
    // table above. Index 20 has no entry and is a usage error.
    const auto selected = json({"devices", "--select", "1"});
    EXPECT_EQ(selected["selected"], 1);
    EXPECT_EQ(selected["selected_letter"], second);
    EXPECT_EQ(run_json({"devices", "--select", "20"}).status, 2);
}

}  // namespace
}  // namespace wqx::cli::test
