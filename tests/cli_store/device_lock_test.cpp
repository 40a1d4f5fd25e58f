// Two programs on one device: each command holds the device for its whole run, a second
// one waits for it (bounded), and commands on other devices never wait.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "tests/cli_reserved/device_tool_test.h"

namespace wqx::cli::test {
namespace {

class DeviceLockTest : public DeviceToolTest {
protected:
    // The tool in a process of its own, with streams of its own.
    ToolResult concurrent(const std::vector<std::string>& args, const TempDir& scratch) const {
        std::vector<std::string> all{"--bench", bench_dir(), "--json"};
        all.insert(all.end(), args.begin(), args.end());
        return run_tool_process(ToolRun{all, {}, {}, 120}, scratch.path());
    }

    // Holds the device's caller lock as another program would, until the test ends.
    void hold_device(const std::string& letter) {
        std::uint32_t id = 0;
        const nlohmann::json listed = json({"bench", "list"});
        for (const auto& device : listed["devices"])
            if (device["letters"].at(0) == letter) id = device["id"].get<std::uint32_t>();
        const auto file = std::filesystem::path(bench_dir()) / "devices" / std::to_string(id) / "caller.lock";
        held_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held_, 0);
        ASSERT_EQ(::flock(held_, LOCK_EX | LOCK_NB), 0);
    }
    void TearDown() override {
        if (held_ >= 0) ::close(held_);
    }

    int held_ = -1;
};

std::string name_of(int writer, int i) { return "w" + std::to_string(writer) + "-" + std::to_string(i); }

std::vector<std::uint8_t> content_of(int writer, int i) {
    return wqx::test::RandomBytes(700 + static_cast<std::size_t>(i) * 37, static_cast<std::uint32_t>(writer * 100 + i));
}

struct Store {
    const char* group;
    const char* prepare;
};

void PrintTo(const Store& s, std::ostream* os) { *os << s.group; }

class TwoWritersTest : public DeviceLockTest, public ::testing::WithParamInterface<Store> {};

// Both writers read the table or directory and pick the same free room and slot: without
// a hold for the whole put, the last write wins and files are lost or hold the other's data.
TEST_P(TwoWritersTest, TwoProgramsPuttingFortyFilesEachKeepEveryFile) {
    const char* group = GetParam().group;
    const std::string d = letter(add(wqx::test::Layout(0, 8192)).at(0));
    ASSERT_EQ(json({group, GetParam().prepare, d})["ok"], true);
    constexpr int kWriters = 2, kFiles = 40;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kFiles; ++i) write(name_of(w, i), content_of(w, i));

    std::vector<std::thread> writers;
    std::vector<int> failures(kWriters, 0);
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            const TempDir scratch;
            for (int i = 0; i < kFiles; ++i)
                if (concurrent({group, "put", d, file(name_of(w, i))}, scratch).status != 0) ++failures[w];
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(failures, std::vector<int>(kWriters, 0));

    EXPECT_EQ(json({group, "ls", d})["files"].size(), static_cast<std::size_t>(kWriters * kFiles));
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kFiles; ++i) {
            EXPECT_EQ(json({group, "get", d, name_of(w, i), file("back")})["ok"], true);
            EXPECT_EQ(read("back"), content_of(w, i)) << name_of(w, i);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TwoWritersTest, ::testing::Values(Store{"zone", "init"}, Store{"fs", "format"}),
                         [](const auto& p) { return std::string(p.param.group); });

TEST_F(DeviceLockTest, ACommandOnAHeldDeviceGivesUpAfterItsWaitNamingTheDevice) {
    const std::string d = letter(add(wqx::test::Layout(0, 4096), "4190", "HELD").at(0));
    const std::string e = letter(add(wqx::test::Layout(0, 4096), "4190", "FREE").at(0));
    ASSERT_EQ(json({"zone", "init", d})["ok"], true);
    ASSERT_EQ(json({"zone", "init", e})["ok"], true);
    hold_device(d);
    const std::uint64_t traced = json({"bench", "trace", d})["entries"].size();

    const ToolResult waited = tool({"--bench", bench_dir(), "--wait", "0.3", "zone", "ls", d});
    EXPECT_EQ(waited.status, 1) << waited.out << waited.err;
    EXPECT_NE(waited.err.find("waiting up to 0.3 s for device " + d), std::string::npos) << waited.err;
    EXPECT_NE(waited.err.find("device " + d + " stayed in use by another program"), std::string::npos) << waited.err;
    EXPECT_EQ(json({"bench", "trace", d})["entries"].size(), traced);  // nothing reached the device

    EXPECT_EQ(run_json({"zone", "ls", e}).status, 0);  // another device does not wait
}

}  // namespace
}  // namespace wqx::cli::test
