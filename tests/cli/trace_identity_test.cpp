// The commands a fixed sequence of tool runs sends to a fresh bench device of every
// model, compared byte for byte with the trace kept for that model under traces/: a
// change that alters what reaches a device, in any family, shows here.
//
// The runs use the virtual clock, fixed serials and fixed file contents, so a trace
// depends on nothing but the code. To accept a deliberate change, run the test with
// WQX_UPDATE_GOLDEN=1: it then writes the traces instead of comparing them.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_fixture.h"

namespace wqx::cli::test {
namespace {

struct Step {
    std::vector<std::string> args;  // after --bench DIR; "@" names a file of the test's folder
    std::string input;
};

// Every step runs whatever the one before it left, failures included: each model
// answers the steps its family does not support in its own way, and that is traced too.
const Step kSteps[] = {
    {{"info", "D"}, ""},
    {{"serial", "D"}, ""},
    {{"mode", "D"}, ""},
    {{"partition", "D", "--mode", "1", "--public", "32", "--security", "16"}, ""},
    {{"bench", "replug", "D"}, ""},
    {{"login", "D", "--password-stdin"}, "not-the-password\n"},
    {{"logout", "D"}, ""},
    {{"partition", "D", "--mode", "3", "--public", "24", "--security", "16", "--hidden", "16"}, ""},
    {{"bench", "replug", "D"}, ""},
    {{"sizes", "D", "--reserved", "2"}, ""},
    {{"partition", "D", "--mode", "0", "--hidden", "2"}, ""},
    {{"bench", "replug", "D"}, ""},
    {{"format", "D", "--label", "TRACE"}, ""},
    {{"hidden", "write", "D", "0", "@sectors.bin"}, ""},
    {{"hidden", "read", "D", "0", "2", "@back.bin"}, ""},
    {{"fs", "format", "D"}, ""},
    {{"fs", "put", "D", "@sectors.bin", "--name", "NOTE"}, ""},
    {{"fs", "get", "D", "NOTE", "@note.bin"}, ""},
    {{"readonly", "TRACE0001", "0", "on"}, ""},
    {{"readonly", "TRACE0001", "0", "off"}, ""},
    {{"serial", "D", "--set", "TRACE0002"}, ""},
    {{"partition", "D", "--mode", "5"}, ""},
    {{"bench", "replug", "D"}, ""},
    {{"iso", "D", "@disc.iso", "--force"}, ""},
    {{"info", "D"}, ""},
};

const char* const kModels[] = {"older", "variant", "4187", "4190", "4190qt"};

class TraceIdentity : public BenchTest, public ::testing::WithParamInterface<const char*> {
protected:
    void write_inputs() {
        std::ofstream sectors(temp_.path() / "sectors.bin", std::ios::binary);
        for (int i = 0; i < 1024; ++i) sectors.put(static_cast<char>(i * 7 + i / 512));
        std::ofstream disc(temp_.path() / "disc.iso", std::ios::binary);
        for (int i = 0; i < 20 * 2048; ++i) disc.put(static_cast<char>(i % 251));
    }

    // The step's exit status and the device's trace after all of them.
    std::string run_steps() {
        std::string log;
        for (const Step& s : kSteps) {
            std::vector<std::string> args{"--bench", bench_dir()};
            for (const std::string& a : s.args) args.push_back(a[0] == '@' ? (temp_.path() / a.substr(1)).string() : a);
            const ToolResult r = run_tool_process(ToolRun{args, {}, s.input, 120}, scratch_.path());
            std::string line = "#";
            for (const std::string& a : s.args) line += " " + a;
            log += line + " -> " + std::to_string(r.status) + "\n";
        }
        const ToolResult trace = on_bench({"bench", "trace", "D"});
        EXPECT_EQ(trace.status, 0) << trace.err;
        return log + trace.out;
    }

    TempDir scratch_;
};

TEST_P(TraceIdentity, AFixedSequenceSendsTheKeptTrace) {
    const std::string model = GetParam();
    const ToolResult add = on_bench({"bench", "add", "--model", model, "--capacity", "128M", "--serial", "TRACE0001"});
    ASSERT_EQ(add.status, 0) << add.err;
    write_inputs();
    const std::string got = run_steps();
    const std::string golden = std::string(WQX_TRACE_GOLDEN_DIR) + "/" + model + ".txt";
    const char* update = std::getenv("WQX_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(golden, std::ios::binary) << got;
        GTEST_SKIP() << "wrote " << golden;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "no kept trace for " << model << ": run with WQX_UPDATE_GOLDEN=1";
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_TRUE(kept.str() == got) << "the trace of " << model << " differs from " << golden
                                   << " (run with WQX_UPDATE_GOLDEN=1 to accept a deliberate change)";
}

INSTANTIATE_TEST_SUITE_P(Models, TraceIdentity, ::testing::ValuesIn(kModels),
                         [](const auto& p) { return std::string("m") + p.param; });

}  // namespace
}  // namespace wqx::cli::test
