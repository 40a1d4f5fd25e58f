// Exit statuses, error reports and help of the tool as a whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "cli/app.h"

namespace wqx::cli::test {
namespace {

// One command line that must fail, filled by braces in field order. An empty args list in the
// table below means the tool is given the bench and no command.
struct Refusal {
    std::vector<std::string> args;  // after --bench DIR
    int status;
    const char* says;  // part of the message
};

// Judges only the result: c.args is not read, so callers that ran the tool themselves leave it
// empty, and args is just a label for failures. The text in says may stand anywhere in stderr,
// which leaves the rest of the wording free to change.
void expect_refused(const ToolResult& result, const Refusal& c, const std::string& args) {
    EXPECT_EQ(result.status, c.status) << args << "\n" << result.out << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << args << ": " << result.err;
}

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args) text += a + " ";
    return text;
}

TEST_F(BenchTest, RefusalsEndWithTheirStatus) {
    ASSERT_EQ(on_bench({"bench", "add"}).status, 0);
    const Refusal cases[] = {
        {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
        {{"bench", "frobnicate"}, 2, "unknown command \"frobnicate\""},
        {{}, 2, "required"},
        {{"bench"}, 2, "required"},
        {{"bench", "add", "--capacity", "12X"}, 2, "unknown unit"},
        {{"bench", "add", "--capacity", "0"}, 2, "needs sectors"},
        {{"bench", "add", "--capacity", "2T"}, 2, "32 bits"},
        {{"bench", "add", "--capacity", "4294967296s"}, 2, "32 bits"},
        {{"bench", "add", "--serial", std::string(31, 'S')}, 2, "at most 30"},
        {{"bench", "add", "--serial", "AB\nCD"}, 2, "printable"},
        {{"bench", "add", "--serial", ""}, 2, "serial"},
        {{"bench", "remove"}, 2, "DEVICE"},
        {{"bench", "remove", "Q"}, 3, "Q:"},
        {{"bench", "remove", "99"}, 3, "99"},
        {{"bench", "add", "--model", "4200"}, 2, "older|variant|4187|4190|4190qt"},
        {{"bench", "add", "--signature", "ABC"}, 2, "signature"},
        {{"bench", "add", "--pid", "10000"}, 2, "product id"},
        {{"bench", "init", "--os", "dos"}, 2, "nt|vista|legacy"},
        {{"--clock", "sundial", "bench", "list"}, 2, "virtual"},
        {{"bench", "unplug"}, 2, "LETTER"},
        {{"bench", "unplug", "DD"}, 2, "drive letter"},
        {{"bench", "plug", "one"}, 2, "device id"},
        {{"bench", "export", "D"}, 2, "FILE"},
        {{"bench", "fault", "D", "--after", "3"}, 2, "--command"},
        {{"bench", "fault", "D", "--count", "x", "--command", "12"}, 2, "--count"},
        {{"bench", "fault", "D", "--after", "-1", "--command", "12"}, 2, "--after"},
        {{"bench", "fault", "D", "--clear", "--command", "12"}, 2, "--clear"},
        {{"bench", "fault", "D", "--command", "F0:2A0"}, 2, "sub-code"},
        {{"bench", "unplug", "Q"}, 3, "Q:"},
        {{"bench", "replug", "Q"}, 3, "Q:"},
        {{"bench", "export", "Q", (temp_ / "q.img").string()}, 3, "Q:"},
        {{"bench", "trace", "Q"}, 3, "Q:"},
        {{"bench", "fault", "Q", "--clear"}, 3, "Q:"},
        {{"bench", "plug", "99"}, 3, "99"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--bench", bench_dir()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        expect_refused(tool(args), c, joined(c.args));
    }
    EXPECT_FALSE(std::filesystem::exists(temp_ / "q.img"));
    EXPECT_EQ(json({"bench", "list"})["devices"].size(), 1u) << "a refused add left a device";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(bench_dir()) / "devices" / "2"));
}

// Every whole-number option reads decimal digits only: what the parser alone would also
// read (a sign, blanks, 0x, a fraction) is refused the same way, naming the range.
TEST_F(BenchTest, WholeNumberOptionsTakeDecimalDigitsOnly) {
    ASSERT_EQ(on_bench({"bench", "add"}).status, 0);
    struct Option {
        std::vector<std::string> args;  // the command, up to the option's value
        const char* range;
    };
    const Option options[] = {
        {{"partition", "D", "--mode"}, "0 to 5"},
        {{"verify", "D", "--password-stdin", "--limit"}, "0 to 255"},
        {{"devices", "--select"}, "0 to 19"},
        {{"apply", (temp_ / "recipe.json").string(), "--parallel"}, "1 to 64"},
        {{"bench", "fault", "D", "--command", "12", "--after"}, "0 to 4294967295"},
        {{"bench", "fault", "D", "--command", "12", "--count"}, "0 to 4294967295"},
    };
    const auto before = json({"mode", "D"});
    for (const Option& o : options) {
        if (!tool_has(o.args.front())) continue;
        for (const std::string value : {" 1", "1 ", "0x1", "+1", "1.0", "1e2", "-0"}) {
            std::vector<std::string> args{"--bench", bench_dir()};
            args.insert(args.end(), o.args.begin(), o.args.end());
            args.push_back(value);
            const std::string says = "expected a whole number from " + std::string(o.range) + ", not \"" + value + "\"";
            expect_refused(tool(args), {{}, 2, says.c_str()}, joined(args));
        }
    }
    EXPECT_EQ(json({"mode", "D"}), before);
    EXPECT_EQ(json({"bench", "fault", "D"}).dump().find("12"), std::string::npos) << "a refused fault was set";
}

TEST_F(BenchTest, JsonErrorsAreOneDocumentOnStdout) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--json", "bench", "unplug", "Q"}, {"bench", "add", "--pid", "x", "--json"}}) {
        std::vector<std::string> all{"--bench", bench_dir()};
        all.insert(all.end(), args.begin(), args.end());
        const auto result = tool(all);
        EXPECT_NE(result.status, 0);
        const auto doc = result.json();
        EXPECT_TRUE(doc.is_object() && doc.size() == 3 && doc["error"].is_string()) << result.out;
        EXPECT_EQ(doc["ok"], false);
        EXPECT_EQ(doc["schema"], 1);
        EXPECT_EQ(result.err, "") << joined(args);
    }
}

TEST_F(ToolTest, BenchCommandsWithoutABenchAreAUsageError) {
    // init is held to the same rule as the others: it does not fall back to a folder of its own
    // choice, and the message has to name the option that is needed.
    for (const char* command : {"init", "list", "add"}) {
        expect_refused(tool({"bench", command}), {{}, 2, "--bench DIR"}, command);
    }
}

TEST_F(ToolTest, AMissingBenchIsNotFoundWithAHintToCreateIt) {
    const auto missing = (temp_ / "nowhere").string();
    const auto text = tool({"--bench", missing, "bench", "list"});
    expect_refused(text, {{}, 3, "bench init"}, "list");
    EXPECT_NE(text.err.find(missing), std::string::npos) << text.err;
    EXPECT_FALSE(std::filesystem::exists(missing)) << "only bench init creates a bench";

    // add must not create the bench on the way either, and in JSON the same hint has to be inside
    // the error text.
    const auto json_result = tool({"--json", "--bench", missing, "bench", "add"});
    EXPECT_EQ(json_result.status, 3);
    EXPECT_NE(json_result.json()["error"].get<std::string>().find("bench init"), std::string::npos);
}

// init and add get the folder through WQX_BENCH alone, so finding one device in the final list
// shows that the variable and the option lead to the same bench.
TEST_F(ToolTest, TheEnvironmentNamesTheBench) {
    const auto env = std::vector<std::pair<std::string, std::string>>{{"WQX_BENCH", bench_dir()}};
    ASSERT_EQ(run_tool_process({{"bench", "init"}, env, {}}, temp_.path()).status, 0);
    const auto added = run_tool_process({{"--json", "bench", "add"}, env, {}}, temp_.path());
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(json({"bench", "list"})["devices"].size(), 1u) << "the bench of WQX_BENCH is the one of --bench";
}

// The host time in the trace tells the clocks apart: the real clock counts from the
// tool's start, the virtual one from far beyond any run's length.
TEST_F(BenchTest, TheBenchClockIsRealUnlessAskedForTheVirtualOne) {
    ASSERT_EQ(on_bench({"bench", "add"}).status, 0);
    struct Case {
        const char* environment;  // WQX_CLOCK; empty: unset
        std::vector<std::string> option;
        bool is_virtual;
    };
    const Case cases[] = {
        {"", {}, false},     {"", {"--clock", "virtual"}, true},      {"virtual", {}, true},
        {"real", {}, false}, {"virtual", {"--clock", "real"}, false},
    };
    for (const Case& c : cases) {
        const std::string label = std::string("WQX_CLOCK=") + c.environment + " " + joined(c.option);
        ASSERT_EQ(on_bench({"bench", "trace", "D", "--clear"}).status, 0);
        std::vector<std::string> args{"--bench", bench_dir()};
        args.insert(args.end(), c.option.begin(), c.option.end());
        args.insert(args.end(), {"info", "D"});
        const auto info = run_tool_process({args, {{"WQX_CLOCK", c.environment}}, {}}, temp_.path());
        ASSERT_EQ(info.status, 0) << label << info.err;
        const auto entries = json({"bench", "trace", "D"})["entries"];
        ASSERT_FALSE(entries.empty()) << label;
        for (const auto& e : entries)
            EXPECT_EQ(e["t"].get<std::uint64_t>() >= 1'000'000, c.is_virtual) << label << e.dump();
    }
}

// The parser is built for the command the line names, found past the global options
// and their values. The bench's folder is named after another command (a path relative
// to the folder the tool starts in): a value taken for the command would leave the
// named one out.
TEST_F(ToolTest, TheCommandIsFoundPastEveryFormOfTheGlobalOptions) {
    const std::string dir = "zone";
    const std::filesystem::path scratch = temp_.path() / "scratch";
    std::filesystem::create_directories(scratch);
    auto in_temp = [&](std::vector<std::string> args) {
        return run_tool_process(ToolRun{std::move(args), {}, {}, 0, temp_.path()}, scratch);
    };
    ASSERT_EQ(in_temp({"--bench", dir, "bench", "init"}).status, 0);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--bench", dir, "bench", "list"},
             {"--bench=" + dir, "bench", "list"},
             {"--clock", "virtual", "--wait", "1", "--bench", dir, "bench", "list"},
             {"--clock=virtual", "--wait=1", "--bench", dir, "-q", "bench", "list"},
             {"--json", "--quiet", "--unmount", "--bench", dir, "bench", "list"},
             {"--bench", dir, "bench", "list", "--json"},
         }) {
        const auto result = in_temp(args);
        EXPECT_EQ(result.status, 0) << joined(args) << "\n" << result.err;
        EXPECT_EQ(result.err, "") << joined(args);
    }
}

// The parser is built for the command the line names, and in a group for the group's
// command it names: help and every usage error read as they do with every command in
// the parser. No line here gets past the parser, so nothing runs.
TEST_F(ToolTest, OneBranchOfTheCommandTreeAnswersAsTheWholeTree) {
    const std::string dir = (temp_ / "bench").string();
    const std::vector<std::vector<std::string>> lines = {
        {"fs", "put", "--help"},
        {"fs", "put"},
        {"fs", "put", "D"},
        {"fs", "put", "D", "file", "get"},
        {"fs", "put", "D", "file", "--bogus"},
        {"fs", "bogus"},
        {"fs"},
        {"fs", "--help"},
        {"--json", "fs", "get", "D"},
        {"zone", "get", "--help"},
        {"zone", "ls"},
        {"hidden", "read", "D", "0"},
        {"controller", "byte", "D"},
        {"controller", "--help"},
        {"bench", "add", "--bogus"},
        {"bench", "add", "list"},
        {"bench", "frob"},
        {"format", "--help"},
        {"partition", "D", "--mode", "9"},
        {"frobnicate"},
    };
    for (std::vector<std::string> line : lines) {
        line.insert(line.begin(), {"wqxtool", "--bench", dir});
        std::vector<const char*> argv;
        for (const std::string& word : line) argv.push_back(word.c_str());
        const int argc = static_cast<int>(argv.size());
        std::ostringstream branch_out, branch_err, whole_out, whole_err;
        const int branch = run_tool(argc, argv.data(), branch_out, branch_err);
        const int whole = run_tool_on_whole_tree(argc, argv.data(), whole_out, whole_err);
        const std::string label = joined(line);
        EXPECT_EQ(branch, line.back() == "--help" ? 0 : 2) << label << "\n" << branch_err.str();
        EXPECT_EQ(branch, whole) << label;
        EXPECT_EQ(branch_out.str(), whole_out.str()) << label;
        EXPECT_EQ(branch_err.str(), whole_err.str()) << label;
    }
}

// `--version` alone is answered before the parser is built; among other options, by the
// parser. Both answer alike.
TEST_F(ToolTest, VersionIsOneLineWhereverItStands) {
    const auto alone = tool({"--version"});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.err, "");
    EXPECT_TRUE(alone.out.starts_with("wqxtool ")) << alone.out;
    EXPECT_NE(alone.out.find("(library "), std::string::npos) << alone.out;
    EXPECT_EQ(std::count(alone.out.begin(), alone.out.end(), '\n'), 1) << alone.out;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--json", "--version"}, {"--bench", bench_dir(), "--version"}, {"--quiet", "--version"}}) {
        const auto result = tool(args);
        EXPECT_EQ(result.status, 0) << joined(args);
        EXPECT_EQ(result.out, alone.out) << joined(args);
    }
}

TEST_F(ToolTest, HelpDescribesEveryCommandAndOption) {
    const auto top = tool({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_EQ(top.err, "");
    for (const char* text : {"--bench",      "--clock",    "--json",       "--quiet",      "bench init", "--os",
                             "bench add",    "--capacity", "--serial",     "--signature",  "--pid",      "bench list",
                             "bench unplug", "bench plug", "bench replug", "bench export", "FILE",       "bench trace",
                             "bench fault",  "--command",  "--after",      "--count"}) {
        EXPECT_NE(top.out.find(text), std::string::npos) << text;
    }

    const struct {
        std::vector<std::string> args;
        const char* mentions;
    } commands[] = {{{"bench"}, "replug"},           {{"bench", "init"}, "--os"},     {{"bench", "add"}, "--capacity"},
                    {{"bench", "list"}, "list"},     {{"bench", "unplug"}, "LETTER"}, {{"bench", "plug"}, "ID"},
                    {{"bench", "replug"}, "LETTER"}, {{"bench", "export"}, "FILE"},   {{"bench", "trace"}, "--clear"},
                    {{"bench", "fault"}, "--after"}};
    for (const auto& c : commands) {
        auto args = c.args;
        args.push_back("--help");
        const auto help = tool(args);  // no bench needed to ask for help
        EXPECT_EQ(help.status, 0) << joined(args) << help.err;
        EXPECT_NE(help.out.find(c.mentions), std::string::npos) << joined(args) << "\n" << help.out;
        EXPECT_NE(help.out.find("Usage"), std::string::npos) << joined(args);
    }
}

}  // namespace
}  // namespace wqx::cli::test
