// The smaller facets: Shell windows, the C: mapping of Files, the virtual Clock and the
// captured debugger output.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/bench_fixture.h"

namespace wqx::sim {
namespace {

using SmallFacetsTest = BenchFixture;

TEST_F(SmallFacetsTest, CloseCommandRemovesOnlyTheWindowItIsSentTo) {
    SimShell& shell = host().shell();
    const host::Window cabinet = shell.add_window("CabinetWClass", "E:\\");
    const host::Window explorer = shell.add_window("ExploreWClass");
    const host::Window other = shell.add_window("Notepad");
    shell.send_system_command(explorer, 0xF020);  // minimise: stays
    shell.send_system_command(cabinet, SimShell::kCloseCommand);
    std::vector<host::Window> left;
    // Only the handles are collected, so the comparison checks which windows remain and that they
    // keep the order in which they were added.
    for (const auto& w : shell.top_level_windows()) left.push_back(w.window);
    EXPECT_EQ(left, (std::vector<host::Window>{explorer, other}));
    // Both commands are recorded, including the one that closed nothing.
    EXPECT_EQ(shell.system_commands().size(), 2u);

    shell.change_notify(0x80, "E:\\");
    shell.broadcast_setting_change();
    EXPECT_EQ(shell.notices(), (std::vector<ShellNotice>{{0x80, "E:\\"}}));
    EXPECT_EQ(shell.setting_broadcasts(), 1u);
}

TEST_F(SmallFacetsTest, SystemDrivePathsLiveInTheBench) {
    host::Files& files = host().files();
    const auto expected = bench_dir() / "host" / "C" / "ResvBuffer.bin";
    EXPECT_EQ(files.map_path("C:\\ResvBuffer.bin"), expected.string());
    // Neither the case of the drive letter nor the kind of slash may change the mapped file.
    EXPECT_EQ(files.map_path("c:/ResvBuffer.bin"), expected.string());
    // No C: path leaves the drive's folder.
    EXPECT_EQ(files.map_path("C:\\..\\..\\ResvBuffer.bin"), expected.string());
#if defined(_WIN32)
    // Below C:'s root the files are this machine's own.
    EXPECT_EQ(files.map_path("C:\\Dir\\.\\x.bin"), "C:\\Dir\\.\\x.bin");
#else
    // Here the "." component is dropped while mapping, and folders below the root stay inside the
    // bench as well.
    EXPECT_EQ(files.map_path("C:\\Dir\\.\\x.bin"), (bench_dir() / "host" / "C" / "Dir" / "x.bin").string());
#endif
    const auto here = (bench_dir() / "elsewhere.bin").string();
    // A path that is already a real location in the bench directory comes back unchanged.
    EXPECT_EQ(files.map_path(here), here);

    // Mode "rb+" needs an existing file and must not create one, while "wb+" below creates it.
    // Callers can therefore use "rb+" to find out whether the file is there.
    EXPECT_EQ(files.open("C:\\ResvBuffer.bin", "rb+"), nullptr);  // not there yet
    std::FILE* f = files.open("C:\\ResvBuffer.bin", "wb+");
    ASSERT_NE(f, nullptr);
    std::fputs("sector", f);
    std::fclose(f);
    // The size is read after fclose, which flushes the buffered text. It is 6 because fputs does
    // not write the terminating zero.
    EXPECT_EQ(std::filesystem::file_size(expected), 6u);
    f = files.open("C:\\ResvBuffer.bin", "rb+");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

TEST_F(SmallFacetsTest, VirtualSleepsAdvanceAtOnceAndAreRecorded) {
    SimClock& clock = host().clock();
    const auto start = clock.now_ms();
    const auto real = std::chrono::steady_clock::now();
    clock.sleep_ms(150);
    clock.sleep_ms(100000);
    EXPECT_EQ(clock.now_ms(), start + 100150);
    EXPECT_EQ(clock.sleeps(), (std::vector<std::uint32_t>{150, 100000}));
    // Just over 100 seconds of virtual time must pass in under 5 real seconds, which a clock that
    // really slept could not do.
    EXPECT_LT(std::chrono::steady_clock::now() - real, std::chrono::seconds(5));

    SimClock real_clock(ClockMode::Real);
    const auto before = real_clock.now_ms();
    real_clock.sleep_ms(20);
    // A lower bound only, because a real sleep may last longer than asked.
    EXPECT_GE(real_clock.now_ms(), before + 20);
}

TEST_F(SmallFacetsTest, DebuggerOutputIsCapturedUntilCleared) {
    SimDiagnostics& d = host().diagnostics();
    d.debug_output("Read Fail!!");
    // Trace text goes elsewhere and must not show up between the two pieces of debugger output,
    // which are joined without a separator.
    d.trace_text("ignored", 1);
    d.debug_output("\r\n");
    EXPECT_EQ(d.output(), "Read Fail!!\r\n");
    d.clear_output();
    EXPECT_EQ(d.output(), "");
}

TEST_F(SmallFacetsTest, InstalledAsTheProcessHost) {
    // Compares addresses: code that reaches its host through host::current() must get this very
    // object, not an equal one.
    EXPECT_EQ(&host::current(), &host());
    EXPECT_EQ(host().describe(), "bench " + bench_dir().string());
}

}  // namespace
}  // namespace wqx::sim
