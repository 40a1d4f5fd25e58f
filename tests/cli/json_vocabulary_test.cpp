// The JSON vocabulary of docs/cli.md against what the tool prints: every command of the
// bench is run, and every key it prints must be in its table, every key of its table
// printed by one of its runs.
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench_fixture.h"

namespace wqx::cli::test {
namespace {

// Both serve as keys of the vocabulary map beside command names such as "zone ls", for the tables
// that apply to more than one command. The test has to leave them out when it goes through the
// commands.
constexpr const char* kEveryDocument = "every document";
constexpr const char* kEveryFailure = "every failure";

struct DocumentedKeys {
    std::set<std::string> all;
    // Each of these is in the full set too: such a key is allowed when printed, but not required.
    std::set<std::string> machine_only;  // never printed on a bench
};

// The text between the first pair of backticks of `cell` from `from` on, or "".
std::string backticked(const std::string& cell, std::size_t& from) {
    const std::size_t open = cell.find('`', from);
    if (open == std::string::npos) return {};
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) return {};
    // The position moves only when a pair was found, so repeated calls walk along the text; an
    // empty result tells the caller to stop.
    from = close + 1;
    return cell.substr(open + 1, close - open - 1);
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    // Dropping the leading bar makes cell 0 the first column: "| a | b |" gives " a " and " b ",
    // spaces kept, with no empty cell after the last bar. An empty row would throw here, so
    // callers pass only lines that start with a bar.
    std::stringstream in(row.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) out.push_back(cell);
    return out;
}

// "### `zone ls`, `fs ls`" names two commands; "### Every document" the keys all share.
std::vector<std::string> section_names(const std::string& heading) {
    std::vector<std::string> names;
    std::size_t at = 0;
    for (std::string name = backticked(heading, at); !name.empty(); name = backticked(heading, at))
        names.push_back(name);
    // The shared headings count only when the heading has no backticked name. A heading with
    // neither gives an empty list, and the rows below it are then dropped.
    if (names.empty() && heading.find("Every document") != std::string::npos) names.push_back(kEveryDocument);
    if (names.empty() && heading.find("Every failure") != std::string::npos) names.push_back(kEveryFailure);
    return names;
}

// The tables of the "JSON output" section, by command.
std::map<std::string, DocumentedKeys> documented_vocabulary() {
    std::ifstream doc(WQX_CLI_DOC);
    // A fatal assertion cannot be used in a function that returns a value. With an unreadable file
    // the map stays empty, and the test stops at its own check for the two shared tables.
    EXPECT_TRUE(doc) << WQX_CLI_DOC;
    std::map<std::string, DocumentedKeys> vocabulary;
    std::vector<std::string> current;
    bool in_section = false;
    for (std::string line; std::getline(doc, line);) {
        // A "### " line does not match here, as its third character is no space, so subsections
        // stay inside the section. The next "## " heading ends it.
        if (line.rfind("## ", 0) == 0) in_section = line == "## JSON output";
        if (!in_section) continue;
        if (line.rfind("### ", 0) == 0) {
            current = section_names(line);
            // Indexing creates the entry even if no row follows, so a command without keys of its
            // own still counts as documented.
            for (const std::string& name : current) vocabulary[name];
            continue;
        }
        // Passes over prose, separator rows and header rows whose first cell does not open with a
        // backtick.
        if (line.rfind("| `", 0) != 0) continue;
        const std::vector<std::string> row = cells(line);
        std::size_t at = 0;
        const std::string key = backticked(row.at(0), at);
        // The mark is looked for in the third column only; a row with two cells cannot carry it.
        const bool machine_only = row.size() > 2 && row[2].find("*this machine only*") != std::string::npos;
        // Under a heading that names two commands, each row counts for both.
        for (const std::string& name : current) {
            vocabulary[name].all.insert(key);
            if (machine_only) vocabulary[name].machine_only.insert(key);
        }
    }
    return vocabulary;
}

// Every key path of a document: "sizes.total", "devices[].units[].letter".
void collect_keys(const nlohmann::json& doc, const std::string& prefix, std::set<std::string>& keys) {
    for (const auto& [key, value] : doc.items()) {
        const std::string path = prefix.empty() ? key : prefix + "." + key;
        // The container is recorded as well as its contents: {"devices": [{"id": 1}]} gives
        // "devices" and "devices[].id", so the tables need a row for both. Elements of one array
        // share a path, and the set merges them.
        keys.insert(path);
        if (value.is_object()) collect_keys(value, path, keys);
        if (value.is_array())
            for (const auto& element : value)
                if (element.is_object()) collect_keys(element, path + "[]", keys);
    }
}

// The command a run belongs to: the group's name with its subcommand.
std::string command_of(const std::vector<std::string>& args) {
    static const std::set<std::string> groups{"bench", "zone", "fs", "controller", "hidden"};
    // A group must be followed by its subcommand, or at(1) throws. {"fs", "ls", "D"} gives "fs
    // ls", while {"info", "D"} gives "info".
    return groups.count(args.at(0)) != 0 ? args[0] + " " + args.at(1) : args[0];
}

struct Invocation {
    Invocation(std::vector<std::string> a, int s = 0, std::string in = {})
        : args(std::move(a)), status(s), input(std::move(in)) {}
    std::vector<std::string> args;  // "{cdrom}" and "{disk}": the repartitioned device's units
    int status;                     // the exit status it ends with
    std::string input;              // standard input (passwords)
};

class JsonVocabularyTest : public BenchTest {
protected:
    std::string file(const std::string& name, const std::string& content) {
        const auto path = temp_ / name;
        // The temporary stream is closed at the end of this statement, so the content is on file
        // before the tool is given the path.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    std::string path(const std::string& name) const { return (temp_ / name).string(); }

    // The runs, in order: each finds the bench as the ones before it left it.
    std::vector<Invocation> invocations() {
        std::string iso(17 * 2048, '\0');
        // Sector 16, at byte 32768, is where ISO 9660 volume descriptors begin. The literal is
        // split because C and D are hex digits and would otherwise be read as part of the \x
        // escape.
        iso.replace(16 * 2048, 6, "\x01" "CD001");
        const std::string data = file("data.bin", std::string(3000, 'x'));
        const std::string image = file("disc.iso", iso);
        const std::string recipe = file("recipe.json", R"({"steps": [{"strings": {"product": "Line"}}]})");
        const std::string label_too_long = "ABCDEFGHIJKL";
        // Order matters: the replug must come before the first "{disk}" or "{cdrom}", as run()
        // learns the letters from it, and passwd must set secret1 before the logins use it. The
        // runs with status 1 are needed too, since the failure table can only be filled by them.
        return {
            {{"bench", "init"}},
            {{"bench", "add", "--capacity", "256M"}},             // D
            {{"bench", "add", "--model", "4187", "--capacity", "128M", "--serial", "SECOND"}},  // E
            {{"bench", "add", "--model", "older", "--capacity", "64M"}},  // F
            {{"bench", "list"}},
            {{"partition", "D", "--mode", "4", "--public", "64", "--security", "32", "--cdrom", "16", "--hidden", "4"}},
            {{"bench", "replug", "D"}},
            {{"list"}},
            {{"drives"}},
            {{"info", "{disk}"}},
            {{"mode", "{disk}"}},
            {{"hidden", "write", "{disk}", "0", data}},
            {{"hidden", "read", "{disk}", "0", "4", path("hidden.bin")}},
            {{"hidden", "read", "{disk}", "8000", "400", path("past.bin")}, 1},
            {{"reserved-size", "{disk}"}},
            {{"zone", "init", "{disk}"}},
            {{"zone", "put", "{disk}", data}},
            {{"zone", "ls", "{disk}"}},
            {{"zone", "size", "{disk}", "data.bin"}},
            {{"zone", "cat", "{disk}", "data.bin", "--count", "1"}},
            {{"zone", "get", "{disk}", "data.bin", path("zone.bin")}},
            {{"zone", "rm", "{disk}", "data.bin"}},
            {{"zone", "rm", "{disk}", "data.bin"}, 1},
            {{"fs", "format", "{disk}", "--hex", "16"}},
            {{"fs", "info", "{disk}"}},
            {{"fs", "put", "{disk}", data}},
            {{"fs", "ls", "{disk}"}},
            {{"fs", "size", "{disk}", "data.bin"}},
            {{"fs", "cat", "{disk}", "data.bin", "--count", "4"}},
            {{"fs", "get", "{disk}", "data.bin", path("fs.bin")}},
            {{"fs", "rm", "{disk}", "data.bin"}},
            {{"serial", "{disk}"}},
            {{"serial", "F", "--set", "LINE0001"}},
            {{"strings", "E", "--product", "Stick"}},
            {{"controller", "byte", "E", "0x10"}},
            {{"controller", "pair", "E", "0x10", "0x20"}},
            {{"controller", "sectors", "E", "1", path("log.bin")}},
            {{"devices"}},
            {{"passwd", "E", "--password-stdin"}, 0, "\nsecret1\n"},
            {{"hint", "E"}},
            {{"retries", "E"}},
            {{"login", "E", "--password-stdin"}, 1, "wrong\n"},
            {{"login", "E", "--password-stdin"}, 0, "secret1\n"},
            {{"logout", "E"}},
            {{"verify", "E", "--limit", "5", "--password-stdin"}, 0, "secret1\n"},
            {{"readonly", "SECOND", "0", "on"}},
            {{"readonly", "SECOND", "0", "off"}},
            {{"raw", "E", "in", "1200000024", "--length", "36"}},
            {{"raw", "E", "out", "2a00"}},
            {{"raw", "E", "in", "ff"}, 1},
            {{"bench", "fault", "E", "--command", "28", "--count", "1"}},
            {{"raw", "E", "in", "28000000000000000100"}, 1},
            {{"bench", "fault", "E"}},
            {{"bench", "fault", "E", "--clear"}},
            {{"bench", "trace", "E"}},
            {{"bench", "trace", "E", "--clear"}},
            {{"bench", "export", "E", path("unit.img")}},
            {{"bench", "import", "E", path("unit.img")}},
            {{"iso", "{cdrom}", image}},
            {{"format", "E", "--label", "DATA"}},
            {{"format", "E", "--label", label_too_long}, 1},
            {{"format-public", "E"}},
            {{"reformat", "{disk}", "public"}},
            {{"erase", "E"}},
            {{"secure", "E", "--size", "1M", "--password-stdin"}, 0, "secret2\n"},
            {{"sizes", "E", "--cdrom", "0", "--reserved", "0"}},
            {{"apply", recipe, "--units", "E", "--dry-run"}},
            {{"apply", recipe, "--units", "E", "--report", path("report.jsonl")}},
            {{"hide", "E", "on"}, 1},
            {{"rescan"}},
            {{"restart", "E"}},
            {{"eject", "E"}},
            {{"bench", "unplug", "F"}},
            {{"bench", "plug", "3"}},
            {{"bench", "remove", "3"}},
        };
    }

    // Runs one command; its document, with "{cdrom}" and "{disk}" resolved.
    nlohmann::json run(Invocation r) {
        // Works on a copy, at the moment of the run: the letters are not known yet when the list
        // is built. Only a whole argument is replaced, not a part of one.
        for (std::string& arg : r.args) {
            if (arg == "{cdrom}") arg = cdrom_;
            if (arg == "{disk}") arg = disk_;
        }
        std::vector<std::string> all{"--bench", bench_dir(), "--json"};
        all.insert(all.end(), r.args.begin(), r.args.end());
        const ToolResult result = tool(all, r.input);
        // Not fatal, so the document is still returned and its keys are checked after a wrong
        // status.
        EXPECT_EQ(result.status, r.status) << command_of(r.args) << ": " << result.out << result.err;
        const nlohmann::json doc = result.json();
        // Tied to the exact words of the replug run in invocations(). If that run is changed there
        // and not here, both letters stay at "D".
        if (r.args == std::vector<std::string>{"bench", "replug", "D"}) remember_units(doc);
        return doc;
    }

    void remember_units(const nlohmann::json& device) {
        // Any unit that is not a cdrom goes to disk_, and the last one wins if there are several.
        for (const auto& unit : device["units"])
            (unit["type"] == "cdrom" ? cdrom_ : disk_) = unit["letter"].get<std::string>();
    }

    std::string cdrom_ = "D", disk_ = "D";
};

// Keys printed but not documented, or documented and never printed.
std::set<std::string> missing(const std::set<std::string>& wanted, const std::set<std::string>& present) {
    // The order of the arguments sets the question: printed against allowed finds undocumented
    // keys, documented against printed finds those never seen.
    std::set<std::string> out;
    for (const std::string& key : wanted)
        if (present.count(key) == 0) out.insert(key);
    return out;
}

// An empty set gives "", so comparing with "" makes a failed check show the offending keys by
// name, as in "a, b".
std::string listed(const std::set<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : ", ") + key;
    return text;
}

TEST_F(JsonVocabularyTest, EveryCommandPrintsExactlyTheKeysItsTableDocuments) {
    const auto vocabulary = documented_vocabulary();
    // Must be fatal: the at() calls below would throw without these two tables.
    ASSERT_TRUE(vocabulary.count(kEveryDocument) && vocabulary.count(kEveryFailure));
    const std::set<std::string>& common = vocabulary.at(kEveryDocument).all;
    const std::set<std::string>& failure = vocabulary.at(kEveryFailure).all;

    // Collected over all runs of a command, so a key has to appear in just one of them.
    std::map<std::string, std::set<std::string>> printed;
    std::set<std::string> failure_printed;
    for (const Invocation& r : invocations()) {
        if (!tool_has(r.args.front())) continue;
        const std::string command = command_of(r.args);
        const nlohmann::json doc = run(r);
        ASSERT_TRUE(vocabulary.count(command)) << "no table for `" << command << "`";
        EXPECT_EQ(doc.value("schema", 0), 1) << command;
        // The fallback is the opposite of what is expected, so a document without "ok" fails: for
        // status 0 it yields false where true is wanted.
        EXPECT_EQ(doc.value("ok", r.status != 0), r.status == 0) << command << ": " << doc.dump();
        EXPECT_EQ(doc.contains("error"), r.status != 0) << command;
        std::set<std::string> keys;
        collect_keys(doc, "", keys);
        std::set<std::string> allowed = vocabulary.at(command).all;
        allowed.insert(common.begin(), common.end());
        // Failure keys are allowed only here, so one printed by a successful run is reported as
        // undocumented.
        if (r.status != 0) allowed.insert(failure.begin(), failure.end());
        EXPECT_EQ(listed(missing(keys, allowed)), "") << "undocumented keys of `" << command << "`";
        // A key of the failure table is credited to that table alone. A command's own table must
        // not repeat it, or it would be reported below as never printed.
        for (const std::string& key : keys) (failure.count(key) ? failure_printed : printed[command]).insert(key);
        // Shared keys are not credited to the command either. Indexing also leaves an entry for a
        // command that printed nothing else, which the check for commands never run relies on.
        for (const std::string& key : common) printed[command].erase(key);
    }

    for (const auto& [command, keys] : vocabulary) {
        if (command == kEveryDocument || command == kEveryFailure || !tool_has(command)) continue;
        ASSERT_TRUE(printed.count(command)) << "`" << command << "` documented but never run";
        // Takes away the keys a bench cannot show before asking for the rest.
        std::set<std::string> wanted = missing(keys.all, keys.machine_only);
        EXPECT_EQ(listed(missing(wanted, printed.at(command))), "") << "keys of `" << command << "` never printed";
    }
    // Checked once over all commands: any failing run may supply a key.
    EXPECT_EQ(listed(missing(failure, failure_printed)), "") << "failure keys never printed";
}

}  // namespace
}  // namespace wqx::cli::test
