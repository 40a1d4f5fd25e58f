// The pieces every command shares: output, progress bar, password reader, context.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/mount_guard.h"
#include "context.h"
#include "errors.h"
#include "host/host.h"
#include "output.h"
#include "password.h"
#include "progress.h"
#include "sim/machine/bench.h"
#include "temp_dir.h"
#include "wqx/host.h"

namespace wqx::cli {
namespace {

// Tests the shared pieces inside the test process instead of through the built tool. Output and
// the progress bar write to string streams, the password reader takes a stream or one end of a
// pseudo-terminal, and the mount guard gets a fake unmounter. The context tests are different:
// they switch the host of the whole process, so a Context has to end before the host is compared
// again.
struct Streams {
    std::ostringstream out, err;
};

// The document is held back until the command ends, so an error can still replace it: the id never
// reaches the output. Parsing the whole stream also proves there is one document, since trailing
// text would make the parse throw.
TEST(OutputTest, JsonModePrintsOneDocumentAndOnlyTheErrorAfterAFailure) {
    Streams s;
    Output output(true, false, s.out, s.err);
    output.line("text is for people");
    output.note("so are notes");
    output.document({{"id", 1}});
    output.error("device refused");
    EXPECT_EQ(nlohmann::json::parse(s.out.str()),
              (nlohmann::json{{"error", "device refused"}, {"ok", false}, {"schema", kJsonSchema}}));
    EXPECT_EQ(s.err.str(), "");
}

TEST(OutputTest, JsonModeWithoutADocumentPrintsOnlyTheSchemaAndOk) {
    Streams s;
    Output output(true, false, s.out, s.err);
    output.finish();
    EXPECT_EQ(nlohmann::json::parse(s.out.str()), (nlohmann::json{{"ok", true}, {"schema", kJsonSchema}}));
}

// Every way a command ends: whether its document says it succeeded, with what error.
struct Ending {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to, so the table can be
    // constexpr.
    void (*end)(Output&);
    bool ok;
};

constexpr Ending kEndings[] = {
    {"finish", [](Output& o) { o.finish(); }, true},
    {"error", [](Output& o) { o.error(" refused"); }, false},
    {"reported failure", [](Output& o) { o.reported_failure(" refused"); }, false},
    {"failure after result", [](Output& o) { o.failure_after_result(" refused"); }, false},
};

TEST(OutputTest, EveryDocumentSaysWhetherTheCommandSucceededWithoutTheLibrarysLeadingBlank) {
    for (const Ending& e : kEndings) {
        Streams s;
        Output output(true, false, s.out, s.err);
        // The document claims success for itself and its message starts with a blank; the way the
        // command ends must override the first and strip the second.
        output.document({{"ok", true}, {"message", " The Mode Not Support"}});
        output.failure_detail("sense", {{"asc", 32}});
        e.end(output);
        const auto doc = nlohmann::json::parse(s.out.str());
        EXPECT_EQ(doc["ok"], e.ok) << e.name;
        EXPECT_EQ(doc["schema"], kJsonSchema) << e.name;
        // An ending may drop the document's own fields, in which case the default satisfies the
        // check; a message that is still there must have lost its blank.
        EXPECT_EQ(doc.value("message", "The Mode Not Support"), "The Mode Not Support") << e.name;
        EXPECT_EQ(doc.contains("sense"), !e.ok) << e.name << ": a failure's detail only in a failure";
        // finish must leave no error, while the others turn " refused" into "refused".
        EXPECT_EQ(doc.value("error", ""), e.ok ? "" : "refused") << e.name;
    }
}

TEST(OutputTest, TextModeKeepsTheLibrarysTextsAsTheyAre) {
    Streams s;
    Output output(false, false, s.out, s.err);
    output.line(" The Mode Not Support");
    output.failure_detail("sense", {{"asc", 32}});
    // In text mode neither the detail nor a reported failure prints anything, so the one line is
    // the whole output.
    output.reported_failure(" The Mode Not Support");
    EXPECT_EQ(s.out.str(), " The Mode Not Support\n");
    EXPECT_EQ(s.err.str(), "");
}

TEST(OutputTest, QuietTextKeepsResultsAndErrors) {
    Streams s;
    Output output(false, true, s.out, s.err);
    output.note("remark");
    output.line("D:");
    // Documents belong to JSON mode; in text mode this leaves no trace, quiet or not.
    output.document({{"ignored", true}});
    output.finish();
    output.error("boom");
    EXPECT_EQ(s.out.str(), "D:\n");
    EXPECT_EQ(s.err.str(), "wqxtool: boom\n");
}

// With a width of 10, 5 of 10 gives five marks and 50%. A count past the total, 11 of 10, is drawn
// as full, and so is 0 of 0, which must not divide by zero. UINT64_MAX / 2 lies just under half of
// the total: cutting off the fraction exactly would show 49%, so the expected 50% depends on
// rounding.
TEST(ProgressTest, RendersFractionsAndClamps) {
    const struct {
        std::uint64_t done, total;
        const char* line;
    } cases[] = {{0, 10, "copy [----------]   0%"},
                 {5, 10, "copy [#####-----]  50%"},
                 {10, 10, "copy [##########] 100%"},
                 {11, 10, "copy [##########] 100%"},
                 {0, 0, "copy [##########] 100%"},
                 // Counts near the top of the range do not overflow.
                 {UINT64_MAX / 2, UINT64_MAX, "copy [#####-----]  50%"}};
    for (const auto& c : cases) EXPECT_EQ(render_progress("copy", c.done, c.total, 10), c.line);
}

TEST(ProgressTest, DrawsOnlyWhenEnabledAndRedrawsOnlyOnChange) {
    std::ostringstream off_stream, on_stream;
    {
        ProgressBar off(off_stream, false, "x");
        off.update(1, 2);
    }
    EXPECT_EQ(off_stream.str(), "");
    {
        ProgressBar on(on_stream, true, "x");
        // 1 and 2 of 1000 both show as 0% with an empty bar, so of the three updates just the
        // first and the last draw, each with one carriage return.
        on.update(1, 1000);
        on.update(2, 1000);  // same picture: nothing drawn
        on.update(1000, 1000);
    }
    // Taken after the bar's scope has closed, so that whatever its end writes is included.
    const std::string drawn = on_stream.str();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\r'), 2) << drawn;
    EXPECT_TRUE(drawn.ends_with("100%\n")) << drawn;
}

TEST(PasswordTest, StdinGivesOneLinePerReadWithoutLineEnds) {
    // The first line ends in CR LF and the second in LF; neither ending may become part of the
    // password.
    std::istringstream in("old secret\r\nnew\n");
    auto reader = PasswordReader::from_stream(in);
    EXPECT_EQ(reader.read("Old password: ").view(), "old secret");
    EXPECT_EQ(reader.read("New password: ").view(), "new");
    try {
        // Both lines are used up, and the end of input is an error, unlike an empty line, which is
        // an empty password.
        reader.read("more: ");
        ADD_FAILURE() << "read past the end";
    } catch (const CliError& e) {
        EXPECT_EQ(e.status(), ExitStatus::Usage);
    }
}

TEST(PasswordTest, EmptyLineIsAnEmptyPassword) {
    std::istringstream in("\n");
    EXPECT_EQ(PasswordReader::from_stream(in).read("").view(), "");
}

// The text stays in the one buffer it was read into (a move hands that buffer on), so
// wiping it leaves no copy behind; a line too long for it is refused, not cut.
TEST(PasswordTest, TextStaysInItsOneBufferAndALongerLineIsRefused) {
    // Tests both sides of the limit: a line of exactly kMaxLength is accepted, one character more
    // is refused.
    std::istringstream in(std::string(Secret::kMaxLength, 'p') + "\n" + std::string(Secret::kMaxLength + 1, 'q') +
                          "\n");
    auto reader = PasswordReader::from_stream(in);
    Secret first = reader.read("");
    EXPECT_EQ(first.size(), Secret::kMaxLength);
    // Comparing addresses shows that the move passed the buffer on; a copy of the text would lie
    // elsewhere.
    const char* at = first.c_str();
    const Secret moved = std::move(first);
    EXPECT_EQ(moved.c_str(), at);
    // Looks at the moved-from object on purpose: it must be left empty.
    EXPECT_TRUE(first.empty());
    try {
        reader.read("");
        ADD_FAILURE() << "took a line longer than a password";
    } catch (const CliError& e) {
        EXPECT_EQ(e.status(), ExitStatus::Usage);
    }
}

// The terminal side runs on a pseudo-terminal: what the "screen" (master side) shows
// must hold the prompt and never the typed password, and echo must come back.
class TerminalPassword : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0); }
    void TearDown() override {
        ::close(master_);
        ::close(slave_);
    }
    // Collects what is waiting on the master side. Both ends stay open, so a blocking read would
    // hang once the output is drained; with O_NONBLOCK it returns -1 and the loop ends. The flag
    // is left set, so call this after the reads that have to wait.
    std::string screen() {
        std::string shown;
        const int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        char buf[256];
        for (ssize_t n; (n = ::read(master_, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<std::size_t>(n));
        return shown;
    }
    // GoogleTest runs TearDown even after a fatal failure in SetUp. With -1, close just fails
    // then; with 0 it would close standard input.
    int master_ = -1, slave_ = -1;
};

TEST_F(TerminalPassword, ReadsWithoutEchoAndRestoresTheTerminal) {
    auto reader = PasswordReader::from_terminal(slave_);
    // read() blocks this thread until a line arrives, so the typing needs a thread of its own.
    std::thread typist([this] {
        // Typed once the prompt is up, so the echo setting is in force.
        std::string seen;
        // Reading one byte at a time stops right after the prompt, so anything echoed later is
        // still there for screen() to find.
        char c = 0;
        while (!seen.ends_with("Password: ") && ::read(master_, &c, 1) == 1) seen.push_back(c);
        EXPECT_EQ(::write(master_, "hunter2\n", 8), 8);
    });
    const Secret password = reader.read("Password: ");
    // The typist also reads the master side, so it must be done before screen() does.
    typist.join();
    EXPECT_EQ(password.view(), "hunter2");
    EXPECT_EQ(screen().find("hunter2"), std::string::npos);

    termios after{};
    ASSERT_EQ(::tcgetattr(slave_, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
}

TEST(PasswordTest, NoTerminalIsAUsageErrorNamingTheAlternative) {
    const int not_a_terminal = ::open("/dev/null", O_RDWR);
    try {
        // The descriptor is refused here, before a prompt or a read.
        PasswordReader::from_terminal(not_a_terminal);
        ADD_FAILURE() << "accepted /dev/null as a terminal";
    } catch (const CliError& e) {
        EXPECT_EQ(e.status(), ExitStatus::Usage);
        EXPECT_NE(std::string(e.what()).find("--password-stdin"), std::string::npos);
    }
    ::close(not_a_terminal);
}

// A rewriting command on a device this machine has mounted: refused, nothing unmounted,
// without --unmount; unmounted first with it, and refused when the unmount is.
TEST(MountGuardTest, MountedUnitsNeedUnmountAndAreUnmountedWithIt) {
    const struct {
        const char* name;
        std::vector<std::string> points;
        bool unmount;
        // What the fake unmounter returns: an empty text means success, anything else is the
        // reason for the refusal.
        std::string unmount_answer;
        bool refused;
        // The expected number of calls. Unmounting goes by drive letter, not by mount point, so
        // two points on D still mean one call.
        int unmounts;
    } cases[] = {
        {"nothing mounted", {}, false, "", false, 0},
        {"mounted, no --unmount", {"/media/op/STICK"}, false, "", true, 0},
        {"mounted, --unmount", {"/media/op/ONE", "/media/op/TWO"}, true, "", false, 1},
        {"mounted, the unmount refused", {"/media/op/STICK"}, true, "not authorized", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Streams s;
        Output output(false, false, s.out, s.err);
        GlobalOptions options;
        options.unmount = c.unmount;
        Context ctx(options, output);
        int unmounts = 0;
        const Unmounter unmount = [&](char letter) {
            EXPECT_EQ(letter, 'D');
            ++unmounts;
            return c.unmount_answer;
        };
        bool refused = false;
        try {
            settle_mounts(ctx, 'D', c.points, unmount);
        } catch (const CliError& e) {
            refused = true;
            EXPECT_EQ(e.status(), ExitStatus::Failed);
            // A refusal must say what helps: the option to give or, when the unmount itself
            // failed, the reason it returned.
            const std::string says = c.unmount ? c.unmount_answer : "give --unmount";
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(unmounts, c.unmounts);
        if (c.refused) continue;
        // After a successful unmount each mount point is reported, although there was a single
        // call.
        for (const std::string& point : c.points) EXPECT_NE(s.out.str().find("unmounted " + point), std::string::npos);
    }
}

TEST(ContextTest, WithoutABenchDeviceCommandsUseTheNativeHostAndBenchCommandsAskForOne) {
    Streams s;
    Output output(false, false, s.out, s.err);
    Context ctx(GlobalOptions{}, output);
    EXPECT_NO_THROW(ctx.require(Needs::Nothing));
    // Needing devices without a bench is no error: the context stays on the native host, as the
    // next two checks show.
    EXPECT_NO_THROW(ctx.require(Needs::Devices));
    EXPECT_EQ(WQXIsOnBench(), 0);
    EXPECT_NE(host::current().describe().find("native"), std::string::npos);
    const struct {
        Needs needs;
        ExitStatus status;
        const char* says;
    } cases[] = {{Needs::BenchDir, ExitStatus::Usage, "--bench"}, {Needs::Bench, ExitStatus::Usage, "--bench"}};
    for (const auto& c : cases) {
        try {
            ctx.require(c.needs);
            ADD_FAILURE() << c.says;
        } catch (const CliError& e) {
            EXPECT_EQ(e.status(), c.status) << c.says;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(ContextTest, DeviceCommandsOnABenchRunOnItsHostUntilTheContextEnds) {
    test::TempDir dir;
    // The temporary Bench is gone at the end of this statement, before the context opens the same
    // folder.
    sim::Bench::init(dir.path()).add({});
    // Kept to compare with after the context has ended.
    const std::string native = host::current().describe();
    {
        Streams s;
        Output output(false, false, s.out, s.err);
        // Must be destroyed inside this block, because its end is what brings the native host back
        // for the last check.
        Context ctx(GlobalOptions{dir.path().string(), false, false}, output);
        ctx.require(Needs::Devices);
        EXPECT_EQ(WQXIsOnBench(), 1);
        EXPECT_NE(host::current().describe().find(dir.path().string()), std::string::npos);
        // The bench commands keep working on the bench the host took over.
        EXPECT_EQ(ctx.bench().devices().size(), 1u);
    }
    EXPECT_EQ(host::current().describe(), native);
}

}  // namespace
}  // namespace wqx::cli
