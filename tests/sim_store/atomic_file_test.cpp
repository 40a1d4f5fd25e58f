#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sim/store/file_system.h"
#include "sim/store/store.h"
#include "temp_dir.h"

namespace wqx::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte i is seed + i * 7 modulo 256, so pattern(3, 2) is 2, 9, 16. Contents with different seeds
// differ from the first byte on.
Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// A file that cannot be opened gives an empty result here, not an error.
Bytes raw(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the old content. The stream is a temporary and closes at the end of the statement, so
// the bytes are in the file before the next line runs.
void put_raw(const fs::path& file, std::string_view text) { std::ofstream(file, std::ios::binary) << text; }

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class AtomicFileTest : public ::testing::Test {
protected:
    test::TempDir tmp;
};

TEST_F(AtomicFileTest, EachReplacementReadsBackExactlyAndLeavesNoTemporary) {
    const fs::path file = tmp.path() / "state.bin";
    // Shrinking after growing catches a rewrite in place that keeps the old tail.
    const std::vector<Bytes> contents{pattern(1 << 20, 1), pattern(3, 2), {}, pattern(4096, 3)};
    for (const Bytes& content : contents) {
        write_file_atomic(file, content);
        // The empty content must come back as an empty file: nullopt, the answer for a missing
        // file, would not compare equal to it.
        EXPECT_EQ(read_file(file), content);
    }
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"state.bin"});
}

// A reader holds the file for the time of its read; on Windows no rename may replace a
// file that is open, so the replacement waits for the reader instead of failing.
TEST_F(AtomicFileTest, AReplacementWhileAReaderHoldsTheFileWaitsForIt) {
    const fs::path file = tmp.path() / "state.bin";
    write_file_atomic(file, pattern(100, 1));
    FileHandle reader = open_file(file, OpenMode::Read);
    ASSERT_TRUE(reader);
    auto writer = std::async(std::launch::async, [&] { write_file_atomic(file, pattern(200, 2)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Bytes old(100);
    EXPECT_TRUE(read_at(reader, old, 0));
    EXPECT_EQ(old, pattern(100, 1)) << "the reader's file changed under it";
    reader.reset();
    EXPECT_NO_THROW(writer.get());
    EXPECT_EQ(read_file(file), pattern(200, 2));
}

TEST_F(AtomicFileTest, JsonRoundTrip) {
    const fs::path file = tmp.path() / "doc.json";
    // Covers text beyond ASCII and a null inside an object, which must come back as a null value
    // and not as a missing key.
    const nlohmann::json doc = {{"name", "unit \xE4\xB8\xAD"}, {"list", {1, 2, 3}}, {"nested", {{"x", nullptr}}}};
    write_json_atomic(file, doc);
    EXPECT_EQ(read_json(file), doc);
}

TEST_F(AtomicFileTest, MissingFilesReadAsNothing) {
    EXPECT_EQ(read_file(tmp.path() / "none"), std::nullopt);
    EXPECT_EQ(read_json(tmp.path() / "none.json"), std::nullopt);
    // Nothing was written under this folder. Making the DeviceDir and reading from it must still
    // work, with an absent trace read as an empty list.
    DeviceDir device(tmp.path() / "devices" / "7");
    EXPECT_EQ(device.read_blob("cid.bin"), std::nullopt);
    EXPECT_EQ(device.read_doc("state.json"), std::nullopt);
    EXPECT_TRUE(device.read_trace().empty());
}

TEST_F(AtomicFileTest, JsonThatCannotBeEncodedIsRefusedAndNothingIsWritten) {
    const fs::path file = tmp.path() / "doc.json";
    // With a good document in place, the refused write below shows that encoding fails before the
    // target is touched.
    write_json_atomic(file, {{"ok", true}});
    const nlohmann::json bad = {{"text", std::string("\xFF\xFE")}};  // not UTF-8
    // nlohmann::json throws its own type_error when it dumps invalid UTF-8; callers are to see a
    // StoreError instead.
    EXPECT_THROW(write_json_atomic(file, bad), StoreError);
    EXPECT_EQ(read_json(file), (nlohmann::json{{"ok", true}}));
}

TEST_F(AtomicFileTest, OperationsInAMissingFolderNameTheirFile) {
    const fs::path missing = tmp.path() / "no" / "such";
    struct Case {
        const char* what;
        fs::path file;
        std::function<void(const fs::path&)> run;
    };
    const Case cases[] = {
        {"write_file_atomic", missing / "a.bin", [](const fs::path& f) { write_file_atomic(f, Bytes{1}); }},
        {"FileLock", missing / "a.lock", [](const fs::path& f) { FileLock lock(f); }},
        {"Generation::bump", missing / "a.gen", [](const fs::path& f) { Generation(f).bump(); }},
        {"SparseImage", missing / "a.img", [](const fs::path& f) { SparseImage image(f, 4096); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.run(c.file);
            ADD_FAILURE() << "no StoreError";
        } catch (const StoreError& e) {
            // The error names the target the caller passed, not a temporary or the missing folder.
            EXPECT_EQ(e.file(), c.file);
            EXPECT_NE(std::string(e.what()).find(c.file.string()), std::string::npos) << e.what();
        }
    }
    // None of the operations may create the missing folders on its way to failing.
    EXPECT_FALSE(fs::exists(missing));
}

// A temporary is a dot file beside its target, ".<target>.tmp.<pid>.<n>".
class StaleTempTest : public AtomicFileTest {
protected:
    fs::path make_temp(const std::string& name, std::chrono::hours age) {
        const fs::path path = tmp.path() / name;
        put_raw(path, "{ half a docu");
        // Set after the content is written, since writing would move the time stamp back to now.
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
        return path;
    }
};

TEST_F(StaleTempTest, NextWriteRemovesOnlyTemporariesOfDeadWriters) {
    const fs::path dead = make_temp(".bench.json.tmp.4000000.0", std::chrono::hours(1));
    // Clean-up covers the whole folder: writing bench.json also removes the temporary of cid.bin.
    const fs::path other_target = make_temp(".cid.bin.tmp.4000000.3", std::chrono::hours(1));
    // No lock is held on this one, so its recent time stamp alone has to keep it.
    const fs::path fresh = make_temp(".bench.json.tmp.4000001.0", std::chrono::hours(0));
    const fs::path live = make_temp(".bench.json.tmp.4000002.0", std::chrono::hours(1));
    const FileLock live_writer(live);  // a writer that still runs holds its temporary's lock
    // Old and with ".tmp." in its name, but without the leading dot that marks a temporary.
    const fs::path not_temp = make_temp("notes.tmp.txt", std::chrono::hours(1));

    write_json_atomic(tmp.path() / "bench.json", {{"v", 2}});

    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(other_target));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(not_temp));
    EXPECT_EQ(read_json(tmp.path() / "bench.json"), (nlohmann::json{{"v", 2}}));
}

// Corrupt state must be reported, naming the file, and never be "repaired" by
// overwriting it.
class CorruptFileTest : public AtomicFileTest {};

TEST_F(CorruptFileTest, IsAStoreErrorNamingTheFileAndStaysUnchanged) {
    // The last one begins with a complete document, so it catches a reader that stops after the
    // first value.
    const std::string_view corruptions[] = {"", "{\"devices\": [1, 2", "\x01\x02\x03 garbage", "{} trailing"};
    const fs::path bench_dir = tmp.path() / "bench";
    const fs::path bench_file = bench_dir / "bench.json";
    const fs::path doc_file = bench_dir / "devices" / "1" / "state.json";

    // `opened` was opened before the corruption, as a running process holds it.
    struct Case {
        const char* what;
        fs::path file;
        std::function<void(BenchDir& opened)> run;
    };
    // Shows whether update() ran the change on a document it could not parse. The lambda below
    // sets the flag and returns true in one expression.
    bool change_called = false;
    const Case cases[] = {
        {"BenchDir::open", bench_file, [&](BenchDir&) { BenchDir::open(bench_dir); }},
        {"BenchDir::create", bench_file,
         [&](BenchDir&) {
             // A corrupt bench still counts as existing: create() must throw and not write the
             // fresh document over it.
             BenchDir::create(bench_dir, {{"fresh", true}});
         }},
        {"BenchDir::read", bench_file, [](BenchDir& opened) { (void)opened.read(); }},
        {"BenchDir::update", bench_file,
         [&](BenchDir& opened) { opened.update([&](nlohmann::json&) { return change_called = true; }); }},
        {"DeviceDir::read_doc", doc_file, [](BenchDir& opened) { (void)opened.device(1).read_doc("state.json"); }},
    };

    BenchDir::create(bench_dir, nlohmann::json::object());
    // put_raw() does not create folders, so the device's folder has to exist before state.json is
    // planted.
    fs::create_directories(doc_file.parent_path());
    for (const Case& c : cases) {
        for (const std::string_view corruption : corruptions) {
            SCOPED_TRACE(std::string(c.what) + " on \"" + std::string(corruption) + "\"");
            // The previous round may have left bench.json corrupt, and open() would then refuse
            // it. The corruption therefore comes after `opened` exists.
            put_raw(bench_file, "{}");
            BenchDir opened = BenchDir::open(bench_dir);
            put_raw(c.file, corruption);
            const Bytes before = raw(c.file);
            try {
                c.run(opened);
                ADD_FAILURE() << "no StoreError";
            } catch (const StoreError& e) {
                EXPECT_EQ(e.file(), c.file);
                EXPECT_NE(std::string(e.what()).find(c.file.string()), std::string::npos) << e.what();
            }
            EXPECT_EQ(raw(c.file), before);
            EXPECT_FALSE(change_called);
        }
    }
    // No failed round may have bumped the counter. This open works because the last case corrupts
    // the device document and leaves bench.json as "{}".
    EXPECT_EQ(BenchDir::open(bench_dir).generation(), 0u);
}

}  // namespace
}  // namespace wqx::sim
