// The result codes of the mode change and the re-format, with what the device trace
// shows was (not) written, the progress messages and the diagnostic texts.
#include <cstdlib>
#include <optional>

#include "access/disk_frame.h"
#include "host/headless_messages.h"
#include "partition/default_password.h"
#include "partition/layout_fields.h"
#include "security/wpro_block.h"
#include "wqx/identity.h"
#include "tests/partition/partition_bench.h"

namespace wqx::partition_test {
namespace {

// Sizes are counted in sectors, 2,048 to the MiB, so this is 262,144 sectors or 128 MiB.
constexpr std::uint64_t kCapacity = 128 * 2048;
constexpr WQX_HWND kWindow = 7;

// Commands that change the device: vendor writes, sector and reserved writes, reloads.
std::size_t Changes(const std::vector<sim::TraceEntry>& trace) {
    // Entries that did not end good are skipped, so a write the device refused does not count as a
    // change. The empty check comes first because the opcode is read from byte 0. Opcode 0xF0 also
    // carries reads, such as those that FailedReadsAreZeroWithNothingWritten makes fail, so of its
    // sub-commands just 0x2C counts.
    std::size_t n = 0;
    for (const auto& e : trace) {
        if (e.cdb.empty() || !e.good) continue;
        const std::uint8_t op = e.cdb[0];
        if (op == 0xF1 || op == 0x2A || op == 0xD4 || (op == 0xF0 && e.cdb[1] == 0x2C)) ++n;
    }
    return n;
}

// Adds the condition as 0 or 1 per entry. The sub-command is not looked at, so a count for 0xF1
// mixes all vendor writes.
std::size_t Count(const std::vector<sim::TraceEntry>& trace, std::uint8_t op) {
    std::size_t n = 0;
    for (const auto& e : trace) n += !e.cdb.empty() && e.cdb[0] == op && e.good;
    return n;
}

class ResultCodes : public PartitionBench {
protected:
    // Both are replaced by use(), so the helpers below act on the device added last. A replug does
    // not refresh letter_.
    sim::BenchDevice device_;
    char letter_ = 0;

    // Clears the trace last, so that commands sent while the device was being added are not taken
    // for changes made by the call under test.
    void use(Model m, std::uint64_t capacity = kCapacity) {
        device_ = add(m, capacity);
        letter_ = device_.letters.front().letter;
        bench().controller(device_.id).clear_trace();
    }
    // Returned by value: a snapshot that later commands or clear_trace() do not alter.
    std::vector<sim::TraceEntry> trace() { return bench().controller(device_.id).trace(); }
    // The three regions take 40 + 20 + 20 = 80 MiB of the default 128, so without a reserved size
    // they fit and a refusal has another cause.
    unsigned change(int mode, std::uint32_t reserved = 0, WQX_HWND window = WQX_NO_WINDOW) {
        return SetDiskCurrentMode(40 * 2048, 20 * 2048, 20 * 2048, reserved, mode, letter_, window);
    }
    // Reads the block, changes one byte and writes it back, so the other settings stay as they
    // were. The trace is cleared because this write would otherwise show up in Changes(). A failed
    // ASSERT leaves just this helper; the calling test goes on.
    void set_write_protect_byte(std::uint8_t value) {
        access::DiskFrame frame(letter_);
        security::WproBuffer wpro;
        ASSERT_NE(security::DoReadWPRO(frame.record(), wpro.all()), 0);
        wpro.block()[security::wpro::kOlderReadOnlyBits] = value;
        ASSERT_NE(security::DoWriteWPRO(frame.record(), wpro.all()), 0);
        bench().controller(device_.id).clear_trace();
    }
};

// One GiB is 2^21 sectors of 512 bytes, so this is 134,217,728 sectors.
constexpr std::uint64_t k64GiB = 64ULL << 21;
constexpr std::uint32_t k40000MB = 40000 * 2048;  // 80,000 units of 1,024 sectors

TEST_F(ResultCodes, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        Model model;
        int mode;
        std::uint32_t reserved;
        unsigned expected;
        // Rows that name no capacity get the small device; the two field-width rows ask for the
        // large one.
        std::uint64_t capacity = kCapacity;
    };
    // Total plus one is 262,145 sectors; rounded down to 1,024 it would equal the total again, so
    // the older row goes a whole unit over. In the last two rows 81,920,000 and 67,108,864 sectors
    // both fit in the 134,217,728 of the device, which leaves the 16-bit field as the reason for
    // the refusal: 65,536 units is the first count it cannot hold.
    const Case cases[] = {
        {"mode above 5", Model::M4190, 6, 0, WQX_RESULT_MODE_NOT_SUPPORTED},
        {"mode above 5, older", Model::Older, 6, 0, WQX_RESULT_MODE_NOT_SUPPORTED},
        {"reserved above total", Model::M4190QT, 1, static_cast<std::uint32_t>(kCapacity) + 1,
         WQX_RESULT_RESERVED_TOO_LARGE},
        {"reserved above total, older", Model::Variant, 0, static_cast<std::uint32_t>(kCapacity) + 1024,
         WQX_RESULT_RESERVED_TOO_LARGE},
        // The older controllers keep the reserved size in 16 bits of 1,024-sector units.
        {"reserved beyond its field, older", Model::Older, 1, k40000MB, WQX_RESULT_RESERVED_TOO_LARGE, k64GiB},
        {"reserved beyond its field, variant", Model::Variant, 0, 65536 * 1024, WQX_RESULT_RESERVED_TOO_LARGE, k64GiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.model, c.capacity);
        EXPECT_EQ(change(c.mode, c.reserved), c.expected);
        EXPECT_EQ(Changes(trace()), 0U);
    }
}

// The largest reserved size an older controller's field holds, and one beyond the
// 16 bits of the newer controllers' CID copy: both kept exactly.
TEST_F(ResultCodes, ReservedSizesTheFieldsHoldAreKept) {
    struct Case {
        Model model;
        std::uint32_t reserved;
    };
    // 65535 * 1024 + 1023 is 67,108,863 sectors, one less than the size refused above: its whole
    // units still number 65,535. The other size is 80,000 whole units.
    for (const Case& c : {Case{Model::Variant, 65535 * 1024 + 1023}, Case{Model::M4190QT, k40000MB}}) {
        SCOPED_TRACE(ModelName(c.model));
        use(c.model, k64GiB);
        ASSERT_EQ(change(0, c.reserved), WQX_RESULT_SUCCESS);
        // Starts at 0, so a query that fills in nothing fails the comparison below.
        std::uint32_t reserved = 0;
        GetDiskCurrentMode(nullptr, nullptr, nullptr, nullptr, &reserved, nullptr, letter_);
        EXPECT_EQ(reserved, partition::RoundDown(c.reserved));
    }
}

TEST_F(ResultCodes, NoDeviceIs17) {
    // A device is present, so the refusals come from the letter and not from an empty bench.
    add(Model::M4190, kCapacity);
    EXPECT_EQ(SetDiskCurrentMode(0, 0, 0, 0, 0, 'Q', WQX_NO_WINDOW), WQX_RESULT_DISK_NOT_OPENED);
    EXPECT_EQ(ReFormatPartition('Q', 0), WQX_RESULT_DISK_NOT_OPENED);
    // Starts at 1 to show that the failing query itself sets the output to 0.
    std::uint32_t total = 1;
    EXPECT_EQ(GetDiskCurrentMode(&total, nullptr, nullptr, nullptr, nullptr, nullptr, 'Q'), 0);
    EXPECT_EQ(total, 0U);
}

TEST_F(ResultCodes, WriteProtectedOlderDeviceIs19BeforeAnythingIsWritten) {
    for (const Model m : {Model::Older, Model::Variant}) {
        SCOPED_TRACE(ModelName(m));
        use(m);
        set_write_protect_byte(0x02);
        EXPECT_EQ(change(1), WQX_RESULT_WRITE_PROTECTED);
        EXPECT_EQ(ReFormatPartition(letter_, 0), WQX_RESULT_WRITE_PROTECTED);
        // The trace is not cleared between the two calls, so this covers both.
        EXPECT_EQ(Changes(trace()), 0U);
    }
}

// A unit switched to read-only keeps every family from repartitioning or re-formatting.
TEST_F(ResultCodes, AReadOnlyUnitIs19OnEveryFamily) {
    for (const Model m : {Model::Older, Model::Variant, Model::M4187, Model::M4190, Model::M4190QT}) {
        SCOPED_TRACE(ModelName(m));
        use(m);
        ASSERT_EQ(EnableLunReadOnly(device_.identity.serial.c_str(), 0), 1);
        // Drops the commands that switching to read-only sent itself.
        bench().controller(device_.id).clear_trace();
        EXPECT_EQ(change(1), WQX_RESULT_WRITE_PROTECTED);
        EXPECT_EQ(ReFormatPartition(letter_, 0), WQX_RESULT_WRITE_PROTECTED);
        EXPECT_EQ(Changes(trace()), 0U);
    }
}

TEST_F(ResultCodes, FailedReadsAreZeroWithNothingWritten) {
    struct Case {
        Model model;
        std::uint8_t op, sub;
    };
    // The CID read, the WPRO read, the flash information read.
    const Case cases[] = {{Model::M4190, 0xF0, 0x02},
                          {Model::M4190QT, 0xF0, 0x10},
                          {Model::Older, 0xF0, 0x05},
                          {Model::M4187, 0xF0, 0x20},
                          {Model::Older, 0xF0, 0x20}};
    for (const Case& c : cases) {
        // The sub-command is printed in decimal: 0x20 appears as 32.
        SCOPED_TRACE(ModelName(c.model) + " " + std::to_string(c.sub));
        use(c.model);
        // The fault belongs to the controller of device_, so it has to be added after use(). The 0
        // after the sub-command lets no matching command through first.
        bench().controller(device_.id).add_fault({c.op, c.sub, 0, 0});
        EXPECT_EQ(change(1), WQX_RESULT_FAIL);
        EXPECT_EQ(Changes(trace()), 0U);
        bench().controller(device_.id).clear_faults();
    }
}

TEST_F(ResultCodes, AFailedConfigurationWriteIsZero) {
    use(Model::M4190);
    bench().controller(device_.id).add_fault({0xF1, 0x03, 0, 0});
    EXPECT_EQ(change(3), WQX_RESULT_FAIL);
    EXPECT_EQ(Count(trace(), 0x2A), 0U) << "nothing is formatted after the working configuration failed";
}

TEST_F(ResultCodes, MissingRegionIs20AndRewritesTheConfigurationOnly) {
    use(Model::M4190);
    for (const int index : {1, 2}) {
        // Cleared in each pass because the count of 4 is per call; otherwise the second pass would
        // see 8.
        bench().controller(device_.id).clear_trace();
        EXPECT_EQ(ReFormatPartition(letter_, index), WQX_RESULT_REGION_NOT_PRESENT);
        EXPECT_EQ(Count(trace(), 0x2A), 0U);
        EXPECT_EQ(Count(trace(), 0xF1), 4U);  // working and saved CID, each with its WPRO
    }
}

TEST_F(ResultCodes, CdromOnlyCannotBeReformatted) {
    use(Model::Older);
    ASSERT_EQ(change(5), WQX_RESULT_SUCCESS);
    bench().replug(device_.id);
    // The mode change and the replug leave commands of their own, which must not count against the
    // refusals.
    bench().controller(device_.id).clear_trace();
    for (const int index : {0, 1, 2}) EXPECT_EQ(ReFormatPartition(letter_, index), WQX_RESULT_MODE_NOT_SUPPORTED);
    EXPECT_EQ(Changes(trace()), 0U);
}

TEST_F(ResultCodes, ProgressArrivesInOrderAndThePumpRunsAtEachPoint) {
    for (const Model m : {Model::M4190QT, Model::Older}) {
        SCOPED_TRACE(ModelName(m));
        use(m);
        auto& queue = host().headless_messages();
        queue.clear_history();
        // Filled by the handler while change() runs. The test pumps no messages itself, so the
        // expected list proves both the order and that the call dispatched them.
        std::vector<std::uintptr_t> dispatched;
        queue.set_handler(kWindow, [&](const host::PostedMessage& msg) {
            if (msg.message == WM_TASK_PROGRESS) dispatched.push_back(msg.wparam);
        });
        EXPECT_EQ(change(4, 0, kWindow), WQX_RESULT_SUCCESS);
        EXPECT_EQ(dispatched, (std::vector<std::uintptr_t>{0, 5, 7, 10}));
        // The handler holds a reference to dispatched, which ends with this loop pass, so it must
        // be removed before then.
        queue.clear_handler(kWindow);

        queue.clear_history();
        EXPECT_EQ(change(0), WQX_RESULT_SUCCESS);
        EXPECT_TRUE(queue.history().empty()) << "no window, no messages";
    }
}

TEST_F(ResultCodes, DiagnosticTexts) {
    use(Model::M4190);
    host().diagnostics().clear_output();
    EXPECT_EQ(change(3), WQX_RESULT_SUCCESS);
    const std::string out = host().diagnostics().output();
    // Each text is searched for on its own; their order is not checked. The first one relies on
    // the bench giving this device the letter D.
    for (const char* text : {"cLetter = D\n", "33. nIndLunLBA = ", "44. success =1 =MyFormat(nIndLunLBA=",
                             "SetDiskCurrentMode: DoWriteCID success = 1",
                             "SetDiskCurrentMode: DoWriteWPRO success = 1", "SetDiskCurrentMode: bRtnValue = 1"}) {
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    }
    // The older procedure writes no closing text.
    use(Model::Older);
    // Without this the search below would find the closing text of the newer model's run.
    host().diagnostics().clear_output();
    EXPECT_EQ(change(3), WQX_RESULT_SUCCESS);
    EXPECT_EQ(host().diagnostics().output().find("bRtnValue"), std::string::npos);
}

TEST_F(ResultCodes, TheDefaultPasswordComesFromTheSettingAndIsNeverShown) {
    const std::filesystem::path settings = bench_dir() / "host" / "C" / "wqx_settings.ini";
    std::filesystem::create_directories(settings.parent_path());
    // The comment line and the blanks around key and value are deliberate: the loader must skip
    // the one and trim the others. The temporary stream closes at the end of the statement, so the
    // file is complete before it is read.
    std::ofstream(settings) << "# factory settings\n default_password = Q7w2 \n";
    ::unsetenv(partition::kDefaultPasswordVariable);
    auto loaded = partition::LoadDefaultPassword();
    EXPECT_EQ(std::string(loaded.begin(), loaded.end()), "Q7w2");
    ::setenv(partition::kDefaultPasswordVariable, "abc", 1);  // not four characters: skipped
    loaded = partition::LoadDefaultPassword();
    EXPECT_EQ(std::string(loaded.begin(), loaded.end()), "Q7w2");
    // With the file gone and the variable still unusable, the built-in password is what remains.
    std::filesystem::remove(settings);
    loaded = partition::LoadDefaultPassword();
    EXPECT_EQ(std::string(loaded.begin(), loaded.end()), partition::kFactoryDefaultPassword);

    ::setenv(partition::kDefaultPasswordVariable, "Zk4#", 1);
    use(Model::M4187);
    host().diagnostics().clear_output();
    ASSERT_EQ(change(1), WQX_RESULT_SUCCESS);
    const auto plugged = bench().replug(device_.id);
    // The login shows that the mode change really set the password from the variable, so the
    // search below looks for one that was in use.
    EXPECT_EQ(LoginSecurityDisk("Zk4#", plugged.letters.front().letter), 1);
    // Collected after the login, so the diagnostics of both calls are searched along with the text
    // of the traced commands.
    std::string seen = host().diagnostics().output();
    for (const auto& e : trace()) seen += e.to_text();
    EXPECT_EQ(seen.find("Zk4#"), std::string::npos);
    ::unsetenv(partition::kDefaultPasswordVariable);
}

// The setting is the host's: the bench's own value stands before the process
// environment, and a host that has none goes on to the settings file.
TEST_F(ResultCodes, TheDefaultPasswordSettingIsReadThroughTheHost) {
    const std::filesystem::path settings = bench_dir() / "host" / "C" / "wqx_settings.ini";
    std::filesystem::create_directories(settings.parent_path());
    std::ofstream(settings) << "default_password=Q7w2\n";
    ::setenv(partition::kDefaultPasswordVariable, "Env1", 1);
    // The value in the process environment is expected in no row. An explicit nullopt means the
    // host has no value and the environment is passed over, unlike a setting that was not made,
    // where the variable counts as in the test above.
    const struct {
        const char* name;
        std::optional<std::string> host_value;
        const char* expected;
    } cases[] = {
        {"the host's value", "Set2", "Set2"},
        {"no value on the host", std::nullopt, "Q7w2"},
        {"an unusable value on the host", "toolong", "Q7w2"},
    };
    // EXPECT rather than ASSERT inside the loop lets the cleanup after it run even when a row
    // fails.
    for (const auto& c : cases) {
        host().settings().set(partition::kDefaultPasswordVariable, c.host_value);
        const auto loaded = partition::LoadDefaultPassword();
        EXPECT_EQ(std::string(loaded.begin(), loaded.end()), c.expected) << c.name;
    }
    // Removes the entry instead of setting nullopt, which would go on hiding the environment.
    host().settings().clear(partition::kDefaultPasswordVariable);
    ::unsetenv(partition::kDefaultPasswordVariable);
}

}  // namespace
}  // namespace wqx::partition_test
