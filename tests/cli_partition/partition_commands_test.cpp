// mode, partition, reformat and format, run end to end on a bench with one 4190 (D).
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/bench_fixture.h"

namespace wqx::cli::test {
namespace {

// What a change to a mode with a security disk says on the newer controllers.
constexpr char kDefaultPassword[] =
    "the security disk's password is now the installation's default password (the setting WQX_DEFAULT_PASSWORD, see "
    "docs/settings.md); set your own with passwd";

// Every figure in these tests rests on this one device of 128 MB, which is 128 * 2048 = 262144
// sectors of 512 bytes. A change of capacity moves the remainders, the scaled sizes and the
// warning texts with it.
class PartitionToolTest : public BenchTest {
protected:
    void SetUp() override {
        BenchTest::SetUp();
        // A fatal failure here keeps the test body from running, so no test meets a bench without
        // its device.
        ASSERT_EQ(on_bench({"bench", "add", "--model", "4190", "--capacity", "128M"}).status, 0);
    }
};

TEST_F(PartitionToolTest, PartitionThenModeReportsTheNewLayout) {
    // 40 + 20 + 30 MB leaves 38 MB unasked for. In mode 3 the independent disk takes whatever the
    // other two leave, 128 - 60 = 68 MB, so the 30 MB asked for it is overruled and reported as a
    // warning.
    const auto r = on_bench({"partition", "D", "--mode", "3", "--public", "40", "--security", "20", "--cdrom", "30"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // rfind with position 0 can match only at the very start, so this holds the result line to be
    // the first output.
    EXPECT_EQ(r.out.rfind("Partition success, Please re-plug device!!\n", 0), 0U) << r.out;
    EXPECT_NE(r.out.find("\nsecurity: 40960 sectors (20.00 MB)\n"), std::string::npos) << r.out;
    // The whole of standard error is compared, so the order of the two warnings counts and any
    // extra output, a progress bar included, fails the test.
    EXPECT_EQ(r.err, "wqxtool: warning: the independent disk: requested 61440 sectors (30.00 MB), applied 139264 "
                     "sectors (68.00 MB)\nwqxtool: warning: " +
                         std::string(kDefaultPassword) + "\n")
        << "no progress bar on a pipe";
    // The command's own result asks for a re-plug, so the layout is read only after one.
    ASSERT_EQ(on_bench({"bench", "replug", "D"}).status, 0);

    // E is the second unit of this two-unit layout; mode and sizes are read through it.
    const auto doc = json({"mode", "E"});
    EXPECT_EQ(doc["mode"], 3);
    EXPECT_EQ(doc["mode_text"], "Mode-C : Public + Public/Security      (2-Luns)");
    EXPECT_EQ(doc["sizes"]["public"], 40 * 2048);
    EXPECT_EQ(doc["sizes"]["security"], 20 * 2048);
    // 262144 - 122880 = 139264 sectors, the same figure the warning gave as applied.
    EXPECT_EQ(doc["sizes"]["independent"], 128 * 2048 - 60 * 2048);
    EXPECT_EQ(json({"info", "E"})["mode"], 3);

    const auto text = on_bench({"mode", "E"});
    EXPECT_NE(text.out.find("public: 81920 sectors (40.00 MB)"), std::string::npos) << text.out;
}

// Three failures have three statuses: 1 for a change the library refuses, 2 for an argument that
// can't be used, 3 for a letter with no unit behind it.
TEST_F(PartitionToolTest, ResultCodesGiveTheConsoleTextsAndStatus1) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;  // the library's text: as it is in the text output, without a leading blank in JSON
    };
    const Case cases[] = {
        {{"partition", "D", "--mode", "0", "--hidden", "1G"}, 18, " The Reserve Area over size, please resize again"},
        {{"reformat", "D", "security"}, 20, "This Deice not support your selection, please select another one"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--bench", bench_dir(), "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = tool(args);
        EXPECT_EQ(r.status, 1) << r.out;
        const auto doc = r.json();
        EXPECT_EQ(doc["ok"], false);
        EXPECT_EQ(doc["code"], c.code);
        // The first message starts with a blank, so the cut is at index 1; the second has none and
        // is compared whole. A message has to hold something other than blanks, or substr would
        // throw.
        EXPECT_EQ(doc["message"], c.message.substr(c.message.find_first_not_of(' ')));
        EXPECT_EQ(doc.value("error", ""), doc["message"]);
        // Index 2 is --json, after --bench and its directory. Without it the same refused command
        // runs again and has to print the library's text unchanged, leading blank included.
        args.erase(args.begin() + 2);
        EXPECT_EQ(tool(args).out, c.message + "\n");
    }
    EXPECT_EQ(on_bench({"partition", "D", "--mode", "0", "--public", "lots"}).status, 2);
    EXPECT_EQ(on_bench({"reformat", "D", "cdrom"}).status, 2);
    EXPECT_EQ(on_bench({"mode", "Q"}).status, 3);
}

// --mode takes the decimal number of one of the six layouts and nothing else: every
// other text is a usage error that names the range, and the device keeps its layout.
TEST_F(PartitionToolTest, ModeTakesOnlyTheNumberOfALayout) {
    // Taken before the first attempt and compared after the last, so a single accepted value among
    // the eleven shows up.
    const auto before = json({"mode", "D"});
    // 6 and -1 lie just outside the range. Texts such as " 1", "+1", "1.0" and "01x" are ones that
    // a lenient number parser would read as 1, at least in part, and the last is too large for 64
    // bits.
    for (const std::string mode : {"6", "-1", "x", " 1", "1 ", "0x1", "+1", "1.0", "01x", "", "99999999999999999999"}) {
        SCOPED_TRACE("--mode \"" + mode + "\"");
        const auto r = on_bench({"partition", "D", "--mode", mode});
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("expected a whole number from 0 to 5"), std::string::npos) << r.err;
    }
    EXPECT_EQ(json({"mode", "D"}), before);
}

// The help of partition says what each layout holds and which region takes the rest.
TEST_F(PartitionToolTest, HelpDescribesEveryMode) {
    const auto help = tool({"partition", "--help"});
    ASSERT_EQ(help.status, 0);
    struct Case {
        const char* line;   // the start of the mode's line
        const char* sizes;  // what the line says of its sizes
    };
    // Some size texts fit more than one mode: "Takes no size." belongs to 0 and 5, and a CD-ROM
    // unit takes the rest in both 2 and 4. Each therefore has to be found within its own mode's
    // entry.
    const Case cases[] = {
        {"  0  Initialize: ", "Takes no size."},
        {"  1  Mode-A: ", "public (--public) and security, which takes the rest"},
        {"  2  Mode-B: ", "a CD-ROM unit, which takes the rest, and a public disk (--public)"},
        {"  3  Mode-C: ", "an independent public disk, which takes the rest"},
        {"  4  Mode-D: ", "a CD-ROM unit, which takes the rest"},
        {"  5  Mode-E: ", "Takes no size."},
    };
    for (const Case& c : cases) {
        const auto at = help.out.find(c.line);
        ASSERT_NE(at, std::string::npos) << c.line << "\n" << help.out;
        // An entry ends where the next line indented by two blanks begins. After the last one
        // there may be none: next is then npos, and substr stops at the end of the text.
        const auto next = help.out.find("\n  ", at + 1);
        EXPECT_NE(help.out.substr(at, next - at).find(c.sizes), std::string::npos) << c.line << "\n" << help.out;
    }
}

TEST_F(PartitionToolTest, ReformatAndFormatSucceedOnTheOnlyDisk) {
    const auto re = on_bench({"reformat", "D", "independent"});
    EXPECT_EQ(re.status, 0) << re.err;
    EXPECT_EQ(re.out, "Re-Format success, please re-plug device\n");
    // Format follows without a re-plug in between; its success shows in the document as code 1.
    const auto doc = json({"format", "D", "--label", "DATA"});
    EXPECT_EQ(doc["ok"], true);
    EXPECT_EQ(doc["code"], 1);
}

// The sizes a change applied follow its result; a region left empty or too small for
// a volume is warned about, and the result stays the library's.
TEST_F(PartitionToolTest, PartitionPrintsTheSizesAppliedAndWarnsAboutUnusableRegions) {
    // The three sizes are the expected sectors after the change, and the warnings are listed in
    // the order the tool has to print them, without their prefix.
    struct Case {
        const char* name;
        const char* letter;
        std::vector<std::string> sizes;
        int mode;
        std::uint32_t public_size, security_size, independent_size;
        std::vector<std::string> warnings;
    };
    constexpr std::uint32_t kAll = 128 * 2048;
    // Modes 1, 3 and 4 hold a security disk and so end with the password warning; mode 2 doesn't.
    // In the scaled case 100 + 100 MB is asked of 128 MB, so both shrink by 128/200 to 64 MB. The
    // case run from E relies on the mode 2 layout that the case before it leaves behind, so the
    // order of the last two matters.
    const Case cases[] = {
        {"no sizes", "D", {}, 1, 0, kAll, 0, {"the public region is empty", kDefaultPassword}},
        {"a 52-sector security region",
         "D",
         {"--public", std::to_string(kAll - 52) + "s"},
         1,
         kAll - 52,
         52,
         0,
         {"the security region (52 sectors) is too small for a volume and was left unformatted", kDefaultPassword}},
        {"no room for the CD-ROM unit", "D", {"--public", "128"}, 2, kAll, 0, 0, {"the CD-ROM unit is empty"}},
        {"the security region takes the rest",
         "D",
         {"--public", "64", "--security", "16"},
         1,
         64 * 2048,
         64 * 2048,
         0,
         {"the security region: requested 32768 sectors (16.00 MB), applied 131072 sectors (64.00 MB)",
          kDefaultPassword}},
        {"the CD-ROM unit takes the rest",
         "D",
         {"--public", "40", "--security", "20", "--cdrom", "30"},
         4,
         40 * 2048,
         20 * 2048,
         kAll - 60 * 2048,
         {"the CD-ROM unit: requested 61440 sectors (30.00 MB), applied 139264 sectors (68.00 MB)", kDefaultPassword}},
        {"scaled to the device",
         "D",
         {"--public", "100", "--cdrom", "100"},
         2,
         64 * 2048,
         0,
         64 * 2048,
         {"the CD-ROM unit: requested 204800 sectors (100.00 MB), applied 131072 sectors (64.00 MB)",
          "the public region: requested 204800 sectors (100.00 MB), applied 131072 sectors (64.00 MB)"}},
        // E, the second unit, is gone from the running layout: the sizes are read through D.
        {"from a unit the new layout drops",
         "E",
         {"--public", "40"},
         1,
         40 * 2048,
         kAll - 40 * 2048,
         0,
         {kDefaultPassword}},
    };
    // All cases run on one device, each starting from the layout the previous one applied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--bench", bench_dir(),           "--json", "partition", c.letter,
                                      "--mode",  std::to_string(c.mode)};
        args.insert(args.end(), c.sizes.begin(), c.sizes.end());
        const auto r = tool(args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // Standard error has to be exactly these lines even with --json, so a missing, extra or
        // reordered warning fails the case.
        std::string err;
        for (const std::string& w : c.warnings) err += "wqxtool: warning: " + w + "\n";
        EXPECT_EQ(r.err, err);
        const auto doc = r.json();
        EXPECT_EQ(doc["code"], 1);
        const auto applied = doc.value("sizes", nlohmann::json::object());
        // The fallbacks are values that no case expects. With 0 as the fallback, a size missing
        // from the document would pass where an empty region is expected.
        EXPECT_EQ(doc.value("mode", -1), c.mode);
        EXPECT_EQ(applied.value("public", 1U), c.public_size);
        EXPECT_EQ(applied.value("security", 1U), c.security_size);
        EXPECT_EQ(applied.value("independent", 1U), c.independent_size);
        EXPECT_EQ(doc.value("warnings", nlohmann::json::array()), nlohmann::json(c.warnings));
        // Puts the new layout into effect, so that the next case finds its units under the right
        // letters.
        ASSERT_EQ(on_bench({"bench", "replug", "D"}).status, 0);
    }
}

// Each case prepares the device, then `format` must fail (exit 1) and say why.
TEST_F(PartitionToolTest, FormatFailsWhenNothingWasFormatted) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<Args> setup;
        const char* letter;
        const char* reason;
    };
    // A fault with --count 0 has to outlast both format runs of its case, so the next case starts
    // by clearing it. 2A is the SCSI command WRITE(10). Mode 1 without sizes gives everything to
    // the security region, which leaves the public view with no sectors; 16s asks for 16 sectors,
    // or 8 KB; in mode 2, D is the CD-ROM unit.
    const Case cases[] = {
        {"READ CAPACITY fails", {{"bench", "fault", "D", "--command", "25", "--count", "0"}}, "D", "no-capacity"},
        {"a write refused",
         {{"bench", "fault", "D", "--clear"}, {"bench", "fault", "D", "--command", "2A", "--count", "0"}},
         "D",
         "write-refused"},
        {"a view of no sectors",
         {{"bench", "fault", "D", "--clear"}, {"partition", "D", "--mode", "1"}, {"bench", "replug", "D"}},
         "D",
         "no-capacity"},
        {"a run too small",
         {{"partition", "D", "--mode", "1", "--public", "16s"}, {"bench", "replug", "D"}},
         "D",
         "too-small"},
        {"a CD-ROM unit",
         {{"partition", "D", "--mode", "2", "--public", "40"}, {"bench", "replug", "D"}},
         "D",
         "cdrom-unit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A setup step that fails ends the whole test, since the following cases build on the
        // device as it was left.
        for (const Args& step : c.setup) {
            Args args{"--bench", bench_dir()};
            args.insert(args.end(), step.begin(), step.end());
            const auto r = tool(args);
            ASSERT_EQ(r.status, 0) << r.out << r.err;
        }
        // Format runs twice per case, first for the console text and then for the document, so the
        // cause of the failure has to last through both.
        const auto text = on_bench({"format", c.letter});
        EXPECT_EQ(text.status, 1);
        EXPECT_EQ(text.out, "Format Fail\n");
        // The explanation goes to standard error and starts with the tool's name and the unit's
        // letter, as in "wqxtool: D: ".
        EXPECT_EQ(text.err.rfind(std::string("wqxtool: ") + c.letter + ": ", 0), 0U) << text.err;
        const auto r = tool({"--bench", bench_dir(), "--json", "format", c.letter});
        EXPECT_EQ(r.status, 1);
        const auto doc = r.json();
        EXPECT_EQ(doc["ok"], false);
        EXPECT_EQ(doc.value("reason", ""), c.reason);
        EXPECT_FALSE(doc.value("error", "").empty());
    }
}

}  // namespace
}  // namespace wqx::cli::test
