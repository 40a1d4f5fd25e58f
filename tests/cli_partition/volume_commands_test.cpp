// verify, retries, erase, secure, format-public, sizes, format --label and
// --public-and-security, and bench import, run end to end on temporary benches.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/bench_fixture.h"
#include "tests/support/host_files.h"

namespace wqx::cli::test {
namespace {

const std::string kPassword = "Kp4-secret";

// The bench starts without a device here: each test adds what it needs, and the units get their
// letters from D on in the order they were added.
class VolumeToolTest : public BenchTest {
protected:
    // A failed ASSERT returns from this helper only, so the test goes on, already marked as
    // failed. Tests with several devices give each its own serial.
    void add(const std::string& model, const std::string& capacity, const std::string& serial = "VOL-1") {
        ASSERT_EQ(on_bench({"bench", "add", "--model", model, "--capacity", capacity, "--serial", serial}).status, 0);
    }

    // Runs the tool with JSON output and keeps all it printed in seen_. Calls made through
    // on_bench, json or tool directly aren't recorded there.
    ToolResult run(std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), {"--bench", bench_dir(), "--json"});
        const ToolResult r = tool(args, input);
        seen_ += r.out + r.err;
        return r;
    }

    std::string path(const std::string& name) { return (temp_.path() / name).string(); }

    std::string read_file(const std::string& name) { return testsupport::ReadHostText(path(name)); }

    // Binary mode keeps the bytes as given. The temporary stream closes at the end of the
    // statement, so the file is complete before a command reads it.
    void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    // The output of every run() call of the test, searched at the end for the password.
    std::string seen_;
};

// With a limit of 3, the right password sets the counter to 3, a wrong one takes it to 2, and the
// next wrong one wipes instead of counting on to 1.
TEST_F(VolumeToolTest, SecureVerifyAndRetriesUntilTheWipe) {
    add("older", "64M");
    const auto secure = run({"secure", "D", "--size", "16", "--password-stdin"}, kPassword + "\n");
    ASSERT_EQ(secure.status, 0) << secure.out << secure.err;
    // Success of secure is 0x55, while the wipe below reports code 1, so a code means something
    // only together with its command.
    EXPECT_EQ(secure.json()["code"], 0x55);
    ASSERT_EQ(on_bench({"bench", "replug", "D"}).status, 0);

    const auto right = run({"verify", "D", "--limit", "3", "--password-stdin"}, kPassword + "\n");
    ASSERT_EQ(right.status, 0) << right.out << right.err;
    EXPECT_EQ(right.json()["retries"], 3);
    EXPECT_EQ(right.json()["message"], "Password correct");

    const auto wrong = run({"verify", "D", "--limit", "3", "--password-stdin"}, "nope\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.json()["wiped"], false);
    EXPECT_EQ(wrong.json()["retries"], 2);
    EXPECT_EQ(json({"retries", "D"})["retries"], 2);

    const auto wipe = run({"verify", "D", "--limit", "3", "--password-stdin"}, "nope\n");
    EXPECT_EQ(wipe.status, 1);
    EXPECT_EQ(wipe.json()["wiped"], true);
    EXPECT_EQ(wipe.json()["code"], 1);
    EXPECT_EQ(wipe.json()["message"], "Wrong password: the security partition was wiped");
    // The wipe takes the password and the retry limit away together, which leaves the unit open
    // and uncounted.
    EXPECT_EQ(on_bench({"retries", "D"}).out, "no retry limit\n");
    EXPECT_EQ(json({"info", "D"})["password_set"], false);

    // Both are usage errors with status 2: a limit of 300, and a password of 15 bytes.
    EXPECT_EQ(run({"verify", "D", "--limit", "300", "--password-stdin"}, "x\n").status, 2);
    EXPECT_EQ(run({"secure", "D", "--size", "16", "--password-stdin"}, "fifteen-bytes!!\n").status, 2);
    EXPECT_EQ(seen_.find(kPassword), std::string::npos) << "the password is never printed";
}

TEST_F(VolumeToolTest, ImportWritesTheImageAsTheHostWouldAndEraseZeroesIt) {
    add("4190", "8M");
    // 1 MB of zeros with two marks. The second, at 700000, lies 96 bytes into sector 1367, so data
    // that starts within a sector after a long run of zeros has to arrive as well.
    std::string image(1 << 20, '\0');
    image.replace(0, 5, "FIRST");
    image.replace(700000, 4, "LAST");
    write_file("in.img", image);
    // Data where the image has zeros goes: the unit reads as the image.
    write_file("junk.img", std::string(1 << 20, 'j'));
    // Fills the same first megabyte with other bytes, so an import that skipped the image's zeros
    // would leave some of them behind.
    ASSERT_EQ(on_bench({"bench", "import", "D", path("junk.img")}).status, 0);
    const auto doc = json({"bench", "import", "D", path("in.img")});
    EXPECT_EQ(doc["bytes"], 1 << 20);
    ASSERT_EQ(on_bench({"bench", "export", "D", path("out.img")}).status, 0);
    const std::string out = read_file("out.img");
    // The export covers the whole 8 MB unit, and the image is only its first megabyte.
    ASSERT_EQ(out.size(), 8u << 20);
    EXPECT_EQ(out.substr(0, image.size()), image);

    const auto erase = run({"erase", "D"});
    ASSERT_EQ(erase.status, 0) << erase.out;
    EXPECT_EQ(erase.json()["message"], "Erase Success");
    EXPECT_TRUE(erase.err.empty()) << "no progress bar on a pipe";
    ASSERT_EQ(on_bench({"bench", "export", "D", path("zero.img")}).status, 0);
    EXPECT_EQ(read_file("zero.img"), std::string(8u << 20, '\0'));
}

TEST_F(VolumeToolTest, ImportIsRefusedWhereTheHostCouldNotWrite) {
    // All four are added before any of them changes, which gives the letters used below: RO-9 is
    // D, CD-9 is E, SEC-9 is F and BIG-9 is G.
    add("4190", "8M", "RO-9");
    add("4190", "16M", "CD-9");
    add("older", "8M", "SEC-9");
    add("4190", "8M", "BIG-9");
    ASSERT_EQ(on_bench({"partition", "E", "--mode", "5"}).status, 0);
    ASSERT_EQ(on_bench({"secure", "F", "--size", "4M", "--password-stdin"}).status, 2) << "needs a password";
    // All of it secure: the public view, shown while closed, is empty.
    ASSERT_EQ(run({"partition", "F", "--mode", "1", "--security", "8"}).status, 0);
    // The new layouts of E and F have to be in effect before the imports are tried.
    ASSERT_EQ(on_bench({"bench", "replug", "E"}).status, 0);
    ASSERT_EQ(on_bench({"bench", "replug", "F"}).status, 0);
    ASSERT_EQ(on_bench({"readonly", "RO-9", "0", "on"}).status, 0);
    write_file("small.img", std::string(4096, 'x'));
    // One sector more than the 8 MB of G, the smallest excess in whole sectors.
    write_file("big.img", std::string((8 << 20) + 512, 'x'));
    const struct {
        const char* letter;
        const char* image;
        const char* reason;
    } cases[] = {
        {"D", "small.img", "read-only"},
        {"E", "small.img", "CD-ROM"},
        {"F", "small.img", "no medium"},
        {"G", "big.img", "more than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.letter) + " " + c.image);
        const auto r = run({"bench", "import", c.letter, path(c.image)});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.json()["error"].get<std::string>().find(c.reason), std::string::npos) << r.out;
    }
}

TEST_F(VolumeToolTest, FormatsAndSizes) {
    add("older", "64M");
    // A label with a dot fails as a format, with status 1; a lower-case one is accepted.
    const auto bad = run({"format", "D", "--label", "A.B"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.json()["message"], "Format Fail");
    EXPECT_EQ(json({"format", "D", "--label", "data"})["ok"], true);
    EXPECT_EQ(json({"format", "D", "--public-and-security"})["ok"], true);
    // A label can't be combined with --public-and-security: that is a usage error, so nothing is
    // formatted.
    EXPECT_EQ(on_bench({"format", "D", "--public-and-security", "--label", "X"}).status, 2);
    EXPECT_EQ(json({"format-public", "D"})["ok"], true);

    const auto sizes = json({"sizes", "D", "--reserved", "4", "--hex", "64"});
    EXPECT_EQ(sizes["code"], 0x55);
    EXPECT_EQ(json({"fs", "info", "D"})["hex_area_size"], 64);
    // 100 MB is more than the 64 MB device holds, and the refusal shows as code 0 where the
    // accepted change gave 0x55.
    EXPECT_EQ(run({"sizes", "D", "--cdrom", "100"}).json()["code"], 0);
    EXPECT_EQ(on_bench({"sizes", "D", "--reserved", "100K"}).status, 2);

    const auto help = on_bench({"erase", "--help"});
    EXPECT_NE(help.out.find("DESTROYS"), std::string::npos) << help.out;
}

// Every refusal comes before the first write: both units and the layout stay as they
// were after all of them, and the tool says why.
TEST_F(VolumeToolTest, RefusalsWriteNothing) {
    add("4190", "64M");
    // 20 + 8 MB go to the disk unit, and the CD-ROM unit takes the remaining 36 MB rather than the
    // 16 asked for.
    ASSERT_EQ(run({"partition", "D", "--mode", "4", "--public", "20", "--security", "8", "--cdrom", "16"}).status, 0);
    ASSERT_EQ(on_bench({"bench", "replug", "D"}).status, 0);
    // D is the CD-ROM unit, E the disk unit with a 20 MB public view: too small for FAT32.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        const char* reason;  // format's `reason`, "" where there is none
    };
    // Status 1 is a refusal by the command for this unit, and status 2 an argument or input that
    // can't be used, such as an empty password or sizes without a size. A size of 200 MB exceeds
    // the whole device; 64 MB is all of it.
    const Case cases[] = {
        {{"erase", "D"}, "", 1, ""},
        {{"format", "D", "--fat32-direct"}, "", 1, "cdrom-unit"},
        {{"format", "D", "--public-and-security"}, "", 1, ""},
        {{"secure", "D", "--size", "8", "--password-stdin"}, kPassword + "\n", 1, ""},
        {{"format", "E", "--fat32-direct", "--label", "A.B"}, "", 1, "bad-label"},
        {{"format", "E", "--fat32-direct"}, "", 1, "too-small"},
        {{"secure", "E", "--size", "200", "--password-stdin"}, kPassword + "\n", 1, ""},
        {{"secure", "E", "--size", "64", "--password-stdin"}, kPassword + "\n", 1, ""},
        {{"secure", "E", "--size", "1s", "--password-stdin"}, kPassword + "\n", 2, ""},
        {{"secure", "E", "--size", "8", "--password-stdin"}, "\n", 2, ""},
        {{"sizes", "E"}, "", 2, ""},
    };
    // One string of both units' contents and the layout, so a single comparison covers all three.
    // The lambda returns a value, so it can use EXPECT but not ASSERT, which returns without one.
    const auto images = [&] {
        EXPECT_EQ(on_bench({"bench", "export", "D", path("d.img")}).status, 0);
        EXPECT_EQ(on_bench({"bench", "export", "E", path("e.img")}).status, 0);
        return read_file("d.img") + read_file("e.img") + json({"mode", "E"}).dump();
    };
    const std::string before = images();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1] + " " + c.args.back());
        const ToolResult r = run(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // Only refusals with status 1 are held to carry an error in the document; usage errors are
        // checked by status alone.
        if (c.status == 1) {
            EXPECT_FALSE(r.json().value("error", "").empty()) << r.out;
        }
        if (*c.reason) {
            EXPECT_EQ(r.json().value("reason", ""), c.reason) << r.out;
        }
    }
    // Compared once, after every case. EXPECT_TRUE keeps a mismatch from printing both strings,
    // which hold megabytes of image.
    EXPECT_TRUE(images() == before) << "something was written";
    // Scripts look the reasons up in the command line's account.
    std::ifstream doc_file(WQX_CLI_DOC);
    const std::string doc{std::istreambuf_iterator<char>(doc_file), std::istreambuf_iterator<char>()};
    // A document that couldn't be opened reads as an empty string, and this stops the test with
    // its path instead of reporting each reason as absent.
    ASSERT_FALSE(doc.empty()) << WQX_CLI_DOC;
    for (const Case& c : cases) {
        if (*c.reason) {
            // The backticks require the reason as a marked term, so the same words in running text
            // don't count.
            EXPECT_NE(doc.find("`" + std::string(c.reason) + "`"), std::string::npos) << c.reason;
        }
    }
}

}  // namespace
}  // namespace wqx::cli::test
