// What a C caller has to choose the host and receive the library's window messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "sim/store/store.h"
#include "support/bench_fixture.h"
#include "support/temp_dir.h"
#include "wqx/wqx.h"

namespace wqx::sim {
namespace {

// Post answers 0 for any other window, so a message addressed elsewhere leaves no entry in the
// record.
constexpr WQX_HWND kWindow = 7;

// 64 * 2048 sectors of 512 bytes make 64 MiB. The mode changes below ask for 32 * 2048 sectors,
// half of that.
AddOptions SmallDevice() {
    AddOptions options;
    options.capacity_sectors = 64 * 2048;
    return options;
}

// A caller's window system: every message it is given, and how often it was pumped.
struct Recorder {
    // Held by both callbacks while they touch the record. The tests read the record without it,
    // after SetDiskCurrentMode has returned.
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, std::uintptr_t>> messages;
    int pumps = 0;
    int pumps_seen_at_progress = 0;

    // Static, so that it fits a plain C function pointer. The Recorder comes back through `self`,
    // the third argument of WQXSetWindowMessages.
    static int Post(void* self, WQX_HWND window, uint32_t message, uintptr_t wparam, intptr_t) {
        auto* r = static_cast<Recorder*>(self);
        if (window != kWindow) return 0;
        const std::lock_guard lock(r->mutex);
        r->messages.emplace_back(message, wparam);
        return 1;
    }
    static void Pump(void* self) {
        auto* r = static_cast<Recorder*>(self);
        const std::lock_guard lock(r->mutex);
        ++r->pumps;
    }
};

class WindowMessages : public BenchFixture {
protected:
    // The Recorder is a local of the test body and is already destroyed here, so the callbacks are
    // taken back before the base class tears anything down that might still post.
    void TearDown() override {
        WQXSetWindowMessages(nullptr, nullptr, nullptr);
        BenchFixture::TearDown();
    }
};

TEST_F(WindowMessages, AModeChangePostsItsProgressToTheCallerAndPumpsAfterEach) {
    add_device(SmallDevice());
    Recorder r;
    WQXSetWindowMessages(&Recorder::Post, &Recorder::Pump, &r);
    ASSERT_EQ(SetDiskCurrentMode(32 * 2048, 0, 0, 0, WQX_MODE_PUBLIC_SECURITY, 'D', kWindow), WQX_RESULT_SUCCESS);
    // Other messages may be recorded as well, so the progress values are picked out first. Four
    // values against four pumps gives one pump for each progress message.
    std::vector<std::uintptr_t> progress;
    for (const auto& [message, wparam] : r.messages)
        if (message == WM_TASK_PROGRESS) progress.push_back(wparam);
    EXPECT_EQ(progress, (std::vector<std::uintptr_t>{0, 5, 7, 10}));
    EXPECT_EQ(r.pumps, 4);
}

TEST_F(WindowMessages, WithoutACallerTheMessagesStayInTheLibrarysQueue) {
    add_device(SmallDevice());
    Recorder r;
    WQXSetWindowMessages(&Recorder::Post, &Recorder::Pump, &r);
    // Setting the callbacks first and then clearing them shows that null undoes an earlier
    // registration, not merely that nothing was set.
    WQXSetWindowMessages(nullptr, nullptr, nullptr);
    ASSERT_EQ(SetDiskCurrentMode(32 * 2048, 0, 0, 0, WQX_MODE_PUBLIC_SECURITY, 'D', kWindow), WQX_RESULT_SUCCESS);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(r.pumps, 0);
    EXPECT_FALSE(host().headless_messages().history().empty());
}

TEST(HostChoice, TheBenchInADirectoryOrTheMachinesDevices) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "bench").string();
    {
        // The inner scope destroys this Bench before WQXUseBench opens the same directory below.
        Bench bench = Bench::init(path);
        bench.add(SmallDevice());
    }
    // Both a directory without a bench and a null path are refused, and the host in use before
    // stays in use.
    EXPECT_EQ(WQXUseBench((dir.path() / "none").string().c_str()), 0);
    EXPECT_EQ(WQXUseBench(nullptr), 0);
    EXPECT_EQ(WQXIsOnBench(), 0) << "a refused bench left the host changed";

    ASSERT_EQ(WQXUseBench(path.c_str()), 1);
    EXPECT_EQ(WQXIsOnBench(), 1);
    char letters[WQX_DEVICE_TABLE_SIZE] = {};
    // The one device added above is the one counted, and its letter comes first in the table. The
    // two null arguments are outputs this test does not ask for.
    EXPECT_EQ(GetSysInfo(letters, nullptr, nullptr), 1);
    EXPECT_EQ(letters[0], 'D');

    // Also puts the process-wide choice back, so that later tests do not start on a bench whose
    // directory is gone.
    EXPECT_EQ(WQXUseMachineDevices(), 1);
    EXPECT_EQ(WQXIsOnBench(), 0);
}

// A device whose state file another process left broken: the library names the file,
// and a caller sizes its buffer with a first call.
TEST(HostChoice, BenchFailuresNameTheFileAndFitTheCallersBuffer) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "bench").string();
    const auto folder = dir.path() / "bench" / "devices" / std::to_string(Bench::init(path).add(SmallDevice()).id);
    std::ofstream(folder / "ram.json", std::ios::trunc) << "{broken";
    Generation(folder / "device.gen").bump();
    EXPECT_EQ(WQXGetBenchFailures(nullptr, 0), 0u) << "off the bench";

    ASSERT_EQ(WQXUseBench(path.c_str()), 1);
    char letters[WQX_DEVICE_TABLE_SIZE] = {};
    EXPECT_EQ(GetSysInfo(letters, nullptr, nullptr), 0);
    const std::uint32_t length = WQXGetBenchFailures(nullptr, 0);
    std::string text(length + 1, '*');
    EXPECT_EQ(WQXGetBenchFailures(text.data(), length + 1), length);
    EXPECT_EQ(text.back(), '\0');
    EXPECT_NE(text.find((folder / "ram.json").string()), std::string::npos) << text;
    char cut[5] = {'*', '*', '*', '*', '*'};
    EXPECT_EQ(WQXGetBenchFailures(cut, sizeof cut), length);
    EXPECT_EQ(std::string(cut), text.substr(0, 4));
    EXPECT_EQ(WQXUseMachineDevices(), 1);
}

TEST(Version, TheLibraryIsTheVersionOfItsHeaders) {
    EXPECT_STREQ(WQXGetVersion(), WQX_VERSION_STRING);
    // Two decimal digits each for minor and patch: 1.2.3 would give 10203.
    EXPECT_EQ(WQX_VERSION, WQX_VERSION_MAJOR * 10000 + WQX_VERSION_MINOR * 100 + WQX_VERSION_PATCH);
}

TEST(ResultTexts, EveryCodeHasTheConsolesText) {
    EXPECT_STREQ(GetPartitionResultText(WQX_RESULT_SUCCESS), "Partition success, Please re-plug device!!");
    EXPECT_STREQ(GetPartitionResultText(WQX_RESULT_REGION_NOT_PRESENT), "Partition fail");
    // The same code has a different text in each function: a missing region is a plain failure
    // when partitioning, but a wrong selection when re-formatting.
    EXPECT_STREQ(GetReFormatResultText(WQX_RESULT_REGION_NOT_PRESENT),
                 "This Deice not support your selection, please select another one");
    EXPECT_STREQ(GetReFormatResultText(WQX_RESULT_MODE_NOT_SUPPORTED), "Re-Format Fail");
}

// The smallest run the formatter writes a volume on, the one the tool warns about.
TEST(FatVolumeSize, TheSmallestRunThatHoldsAVolume) {
    const std::pair<std::uint32_t, int> cases[] = {{0, 0}, {72, 0}, {73, 1}, {64 * 2048, 1}, {UINT32_MAX, 1}};
    for (const auto& [length, holds] : cases) EXPECT_EQ(RunHoldsFatVolume(length), holds) << length;
}

}  // namespace
}  // namespace wqx::sim

namespace {

struct SenseNameCase {
    std::uint8_t status, key, asc, ascq;
    const char *status_name, *key_name, *asc_name;
};

// The controller's own answers, common block and multimedia ones, and codes without a
// name (a reserved status, a vendor's ASC, a qualifier the table does not hold).
constexpr SenseNameCase kSenseNames[] = {
    {0x02, 0x05, 0x20, 0x00, "CHECK CONDITION", "ILLEGAL REQUEST", "Invalid command operation code"},
    {0x02, 0x05, 0x24, 0x00, "CHECK CONDITION", "ILLEGAL REQUEST", "Invalid field in CDB"},
    {0x02, 0x05, 0x1A, 0x00, "CHECK CONDITION", "ILLEGAL REQUEST", "Parameter list length error"},
    {0x02, 0x05, 0x21, 0x00, "CHECK CONDITION", "ILLEGAL REQUEST", "Logical block address out of range"},
    {0x02, 0x05, 0x25, 0x00, "CHECK CONDITION", "ILLEGAL REQUEST", "Logical unit not supported"},
    {0x02, 0x02, 0x04, 0x00, "CHECK CONDITION", "NOT READY", "Logical unit not ready, cause not reportable"},
    {0x02, 0x02, 0x3A, 0x00, "CHECK CONDITION", "NOT READY", "Medium not present"},
    {0x02, 0x04, 0x44, 0x00, "CHECK CONDITION", "HARDWARE ERROR", "Internal target failure"},
    {0x02, 0x07, 0x27, 0x00, "CHECK CONDITION", "DATA PROTECT", "Write protected"},
    {0x02, 0x06, 0x28, 0x00, "CHECK CONDITION", "UNIT ATTENTION", "Not ready to ready change, medium may have changed"},
    {0x02, 0x03, 0x11, 0x00, "CHECK CONDITION", "MEDIUM ERROR", "Unrecovered read error"},
    {0x02, 0x05, 0x64, 0x00, "CHECK CONDITION", "ILLEGAL REQUEST", "Illegal mode for this track"},
    {0x02, 0x05, 0x6F, 0x01, "CHECK CONDITION", "ILLEGAL REQUEST", "Copy protection key exchange failure - key not present"},
    {0x08, 0x0F, 0x00, 0x00, "BUSY", "COMPLETED", "No additional sense information"},
    {0x18, 0x0B, 0x3A, 0x7F, "RESERVATION CONFLICT", "ABORTED COMMAND", ""},
    {0x01, 0x09, 0x80, 0x00, "", "VENDOR SPECIFIC", ""},
};

}  // namespace

TEST(SenseNames, EveryCodeHasItsStandardNameAndAnUnknownOneAnEmptyText) {
    for (const SenseNameCase& c : kSenseNames) {
        EXPECT_STREQ(WQXScsiStatusName(c.status), c.status_name) << int{c.status};
        EXPECT_STREQ(WQXSenseKeyName(c.key), c.key_name) << int{c.key};
        EXPECT_STREQ(WQXAdditionalSenseName(c.asc, c.ascq), c.asc_name) << int{c.asc} << "/" << int{c.ascq};
    }
    EXPECT_STREQ(WQXSenseKeyName(16), "") << "a key has four bits";
}
