// The tool on a bench whose files fail: a full disk, a lost bench.json, a lost image, a
// corrupt device beside a healthy one, an export aimed at the bench, an endless
// settings file. Whatever happens, the tool says which file and why, and what it
// reports is what the device now holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_fixture.h"

namespace wqx::cli::test {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "Old-Pw-1";
const std::string kNew = "New-Pw-2";

class StoreFaultTest : public BenchTest {
protected:
    void SetUp() override {
        BenchTest::SetUp();
        ASSERT_EQ(on_bench({"bench", "add", "--capacity", "64M"}).status, 0);
    }

    fs::path device_folder(int id) const { return fs::path(bench_dir()) / "devices" / std::to_string(id); }

    // The tool on the bench; writes to files whose path holds `full` fail with ENOSPC.
    ToolResult run(std::vector<std::string> args, const std::string& input = {}, const std::string& full = {},
                   int timeout_seconds = 0) {
        args.insert(args.begin(), {"--bench", bench_dir()});
        ToolRun r{args, {}, input};
        r.timeout_seconds = timeout_seconds;
        if (!full.empty()) {
            const char* asan = std::getenv("ASAN_OPTIONS");
            r.env = {{"LD_PRELOAD", WQX_FAIL_WRITES_PATH},
                     {"WQX_FAIL_WRITES", full},
                     {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
        }
        return run_tool_process(r, temp_.path());
    }

    bool logs_in(const std::string& password) {
        const auto r = run({"login", "D", "--password-stdin"}, password + "\n");
        run({"logout", "D"});
        return r.status == 0;
    }
};

// The new password is stored before the trace line is written: a trace that cannot be
// written must not turn that into a failure (the user would be locked out).
TEST_F(StoreFaultTest, AFullDiskUnderTheTraceChangesNoOutcome) {
    ASSERT_EQ(run({"passwd", "D", "--password-stdin"}, "\n" + kOld + "\n").status, 0);
    const auto changed = run({"passwd", "D", "--password-stdin"}, kOld + "\n" + kNew + "\n", "trace.log");
    EXPECT_EQ(changed.status, 0) << changed.err;
    EXPECT_EQ(changed.out, "Change Password Success\n");
    EXPECT_NE(changed.err.find("trace.log"), std::string::npos) << changed.err;
    EXPECT_EQ(changed.err.find('\n'), changed.err.size() - 1) << "warned more than once:\n" << changed.err;
    EXPECT_TRUE(logs_in(kNew));

    for (const std::vector<std::string>& args : {std::vector<std::string>{"list"}, {"info", "D"}}) {
        const auto r = run(args, {}, "trace.log");
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
        EXPECT_NE(r.out.find("D"), std::string::npos) << args[0] << ": " << r.out;
    }
    const auto trace = run({"bench", "trace", "D"});
    EXPECT_NE(trace.out.find("lost "), std::string::npos) << "the gap is not recorded:\n" << trace.out;
}

// When the device's state cannot be stored, the tool says so with the file and the
// cause, and the password is the one it reports.
TEST_F(StoreFaultTest, AFullDiskUnderTheStateIsAnErrorNamingTheFile) {
    ASSERT_EQ(run({"passwd", "D", "--password-stdin"}, "\n" + kOld + "\n").status, 0);
    const auto changed = run({"passwd", "D", "--password-stdin"}, kOld + "\n" + kNew + "\n", "/devices/");
    EXPECT_EQ(changed.status, 1);
    EXPECT_NE(changed.err.find("wqxtool: " + device_folder(1).string() + "/"), std::string::npos) << changed.err;
    EXPECT_NE(changed.err.find(": cannot write: No space left on device"), std::string::npos) << changed.err;
    EXPECT_TRUE(logs_in(kOld));
    EXPECT_FALSE(logs_in(kNew));

    const auto list = run({"list"}, {}, "/devices/");
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out.find("no devices"), std::string::npos) << list.out;
}

// The tool's own hint after bench.json is lost, followed step by step.
TEST_F(StoreFaultTest, ALostBenchJsonComesBackWithItsDevices) {
    ASSERT_EQ(run({"passwd", "D", "--password-stdin"}, "\n" + kOld + "\n").status, 0);
    fs::remove(fs::path(bench_dir()) / "bench.json");
    EXPECT_EQ(run({"bench", "list"}).status, 3);
    ASSERT_EQ(run({"bench", "init"}).status, 0);
    ASSERT_EQ(run({"bench", "add", "--capacity", "64M"}).status, 0);
    const auto list = json({"bench", "list"});
    ASSERT_EQ(list["devices"].size(), 2u) << list.dump();
    EXPECT_EQ(list["devices"][0]["id"], 1);
    EXPECT_EQ(list["devices"][1]["id"], 2);
    ASSERT_EQ(run({"bench", "plug", "1"}).status, 0);
    const auto d = json({"info", "E"});
    EXPECT_EQ(d["serial"], "WQX000000001") << d.dump();
    const auto login = run({"login", "E", "--password-stdin"}, kOld + "\n");
    EXPECT_EQ(login.out, "Login Success\n");
}

// A corrupt bench.json fails every kind of command alike, naming the file and what is
// wrong with it: the commands on the bench's devices as much as those on the bench.
TEST_F(StoreFaultTest, ACorruptBenchJsonIsNamedByEveryCommand) {
    const fs::path document = fs::path(bench_dir()) / "bench.json";
    std::ofstream(document, std::ios::trunc) << "{not json";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"bench", "list"}, {"info", "D"}, {"fs", "ls", "D"}, {"list"}}) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 1) << args[0] << "\n" << r.err;
        EXPECT_NE(r.err.find(document.string() + ": not valid JSON"), std::string::npos) << args[0] << ": " << r.err;
    }
}

TEST_F(StoreFaultTest, ALostImageIsNamedAndNotRecreated) {
    ASSERT_EQ(run({"bench", "unplug", "D"}).status, 0);
    const fs::path image = device_folder(1) / "media.img";
    fs::remove(image);
    const auto plug = run({"bench", "plug", "1"});
    EXPECT_EQ(plug.status, 1);
    EXPECT_NE(plug.err.find(image.string()), std::string::npos) << plug.err;
    EXPECT_FALSE(fs::exists(image));
}

// One corrupt device: the healthy one keeps working, every command that meets the
// corrupt one names its file, and it can be unplugged and removed.
TEST_F(StoreFaultTest, ACorruptDeviceIsNamedAndStopsNothingElse) {
    ASSERT_EQ(run({"bench", "add", "--capacity", "64M"}).status, 0);  // E
    const fs::path broken = device_folder(1) / "device.json";
    std::ofstream(broken, std::ios::trunc) << "{not json";

    const auto healthy = run({"info", "E"});
    EXPECT_EQ(healthy.status, 0) << healthy.err;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info", "D"}, {"list"}}) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find(broken.string()), std::string::npos) << args[0] << ": " << r.err;
        EXPECT_EQ(r.err.find("no unit"), std::string::npos) << args[0] << ": " << r.err;
    }
    EXPECT_NE(run({"list"}).out.find("E:"), std::string::npos);

    EXPECT_EQ(run({"bench", "unplug", "D"}).status, 0);
    EXPECT_EQ(run({"bench", "remove", "1"}).status, 0);
    EXPECT_FALSE(fs::exists(device_folder(1)));
    const auto list = run({"list"});
    EXPECT_EQ(list.status, 0) << list.err;
    const auto removed = json({"bench", "remove", "E"});
    EXPECT_EQ(removed["id"], 2);
    EXPECT_EQ(json({"bench", "list"})["devices"], nlohmann::json::array());
}

TEST_F(StoreFaultTest, ExportOntoTheDevicesOwnImageIsRefused) {
    const fs::path image = device_folder(1) / "media.img";
    const auto size = fs::file_size(image);
    const auto r = run({"bench", "export", "D", image.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bench"), std::string::npos) << r.err;
    EXPECT_EQ(fs::file_size(image), size);
}

// A settings file that never ends (here: the zero device) is read only so far.
TEST_F(StoreFaultTest, AnEndlessSettingsFileDoesNotHangTheModeChange) {
    const fs::path settings = fs::path(bench_dir()) / "host" / "C" / "wqx_settings.ini";
    fs::create_directories(settings.parent_path());
    fs::create_symlink("/dev/zero", settings);
    const auto started = std::chrono::steady_clock::now();
    const auto r = run({"partition", "D", "--mode", "1", "--public", "32", "--security", "16"}, {}, {}, 60);
    EXPECT_NE(r.status, -1) << "still reading after a minute";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST_F(ToolTest, InitWhereAFileIsInTheWayNamesIt) {
    const fs::path dir = temp_ / "b";
    fs::create_directories(dir);
    std::ofstream(dir / "devices") << "a file";
    const auto r = tool({"--bench", dir.string(), "bench", "init"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find((dir / "devices").string() + " is there and is not a folder"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace wqx::cli::test
