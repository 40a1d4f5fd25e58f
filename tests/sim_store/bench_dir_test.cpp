#include <array>
#include <chrono>
#include <future>
#include <thread>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/store/store.h"
#include "temp_dir.h"

namespace wqx::sim {
namespace {

class BenchDirTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    // Must stay below `tmp`, as members are initialised in order of declaration. This is just a
    // path; the folder is not created here.
    fs::path dir = tmp.path() / "bench";
};

TEST_F(BenchDirTest, CreateWritesTheInitialDocumentOnlyOnce) {
    EXPECT_FALSE(BenchDir::exists(dir));
    BenchDir::create(dir, {{"os", "nt"}});
    EXPECT_TRUE(BenchDir::exists(dir));
    // On an existing bench create() acts as open() and ignores the document passed in.
    const BenchDir again = BenchDir::create(dir, {{"os", "legacy"}});
    EXPECT_EQ(again.read(), (nlohmann::json{{"os", "nt"}}));
    EXPECT_EQ(BenchDir::open(dir).read(), (nlohmann::json{{"os", "nt"}}));
}

TEST_F(BenchDirTest, OpeningWhereThereIsNoBenchFails) {
    // A folder without a bench document in it is not a bench.
    fs::create_directories(dir);
    EXPECT_THROW(BenchDir::open(dir), StoreError);
    EXPECT_THROW(BenchDir::open(tmp.path() / "never"), StoreError);
    EXPECT_FALSE(fs::exists(tmp.path() / "never"));
}

TEST_F(BenchDirTest, UpdateWritesAndBumpsOnlyWhenTheChangeSaysSo) {
    BenchDir bench = BenchDir::create(dir, {{"n", 0}});
    BenchDir other = BenchDir::open(dir);  // another process's view

    // The edit is made on the document handed to the change and is dropped with the false result,
    // so n stays 0 on disk.
    bench.update([](nlohmann::json& doc) {
        doc["n"] = 1;
        return false;
    });
    EXPECT_EQ(other.read(), (nlohmann::json{{"n", 0}}));
    EXPECT_EQ(other.generation(), 0u);

    bench.update([](nlohmann::json& doc) {
        doc["n"] = 2;
        return true;
    });
    EXPECT_EQ(other.read(), (nlohmann::json{{"n", 2}}));
    EXPECT_EQ(other.generation(), 1u);

    // The change sees what the other view wrote, not a copy cached at open.
    other.update([](nlohmann::json& doc) {
        doc["n"] = doc["n"].get<int>() + 1;
        return true;
    });
    EXPECT_EQ(bench.read(), (nlohmann::json{{"n", 3}}));
    // Two of the three updates returned true, one through each object, and both count in the same
    // file.
    EXPECT_EQ(bench.generation(), 2u);
}

TEST_F(BenchDirTest, AThrowingChangeWritesNothingAndReleasesTheLock) {
    BenchDir bench = BenchDir::create(dir, {{"n", 0}});
    // The return type is spelled out because the body has no return statement to deduce bool from.
    EXPECT_THROW(bench.update([](nlohmann::json& doc) -> bool {
        doc["n"] = 9;
        throw std::runtime_error("refused");
    }),
                 std::runtime_error);
    EXPECT_EQ(bench.read(), (nlohmann::json{{"n", 0}}));
    EXPECT_EQ(bench.generation(), 0u);
    // Would wait forever if the lock were still held.
    bench.update([](nlohmann::json&) { return true; });
    EXPECT_EQ(bench.generation(), 1u);
}

// Threads that change the bench while another change is being written go in one batch:
// each change keeps its own outcome there, as it would alone.
TEST_F(BenchDirTest, ChangesWrittenTogetherKeepTheirOwnOutcomes) {
    BenchDir::create(dir, nlohmann::json::object());
    struct Case {
        const char* key;
        enum { Kept, Declined, Throws } outcome;
    };
    const Case cases[] = {{"kept", Case::Kept}, {"declined", Case::Declined}, {"throws", Case::Throws},
                          {"also_kept", Case::Kept}};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread first([&] {
        BenchDir bench = BenchDir::open(dir);
        bench.update([&](nlohmann::json& doc) {
            released.wait();  // the others queue meanwhile
            doc["first"] = true;
            return true;
        });
    });
    std::vector<std::thread> others;
    std::array<bool, std::size(cases)> threw{};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        others.emplace_back([&, i] {
            BenchDir bench = BenchDir::open(dir);
            try {
                bench.update([&](nlohmann::json& doc) {
                    doc[cases[i].key] = true;
                    if (cases[i].outcome == Case::Throws) throw std::runtime_error("refused");
                    return cases[i].outcome == Case::Kept;
                });
            } catch (const std::runtime_error&) {
                threw[i] = true;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
    first.join();
    for (std::thread& t : others) t.join();

    const nlohmann::json doc = BenchDir::open(dir).read();
    EXPECT_TRUE(doc.contains("first"));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(doc.contains(cases[i].key), cases[i].outcome == Case::Kept) << cases[i].key;
        EXPECT_EQ(threw[i], cases[i].outcome == Case::Throws) << cases[i].key;
    }
    EXPECT_EQ(BenchDir::open(dir).generation(), 3u);  // one step for each change written
}

TEST_F(BenchDirTest, DevicesLiveInTheirOwnFolders) {
    const BenchDir bench = BenchDir::create(dir, nlohmann::json::object());
    EXPECT_EQ(bench.device_path(3), dir / "devices" / "3");
    DeviceDir one = bench.device(1);
    DeviceDir two = bench.device(2);
    one.write_doc("state.json", {{"who", 1}});
    two.write_doc("state.json", {{"who", 2}});
    // New DeviceDir objects do the reading, so the two documents must have been kept apart on
    // disk.
    EXPECT_EQ(bench.device(1).read_doc("state.json"), (nlohmann::json{{"who", 1}}));
    EXPECT_EQ(bench.device(2).read_doc("state.json"), (nlohmann::json{{"who", 2}}));
}

TEST_F(BenchDirTest, StateNamesCannotLeaveTheFolderOrHitItsOwnFiles) {
    DeviceDir device(dir / "devices" / "1");
    device.write_blob("cid.bin", std::vector<std::uint8_t>{1, 2});
    // Names with a leading dot could collide with the store's temporaries. The last four are names
    // the device folder uses for itself.
    const char* bad[] = {"",          ".hidden",   "../escape",   "sub/file",  "..",
                         "media.img", "trace.log", "device.lock", "device.gen"};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        EXPECT_THROW(device.write_blob(name, std::vector<std::uint8_t>{9}), StoreError);
        EXPECT_THROW(device.write_doc(name, {{"x", 1}}), StoreError);
        // A bad name is an error even for reads; it must not pass for a missing file.
        EXPECT_THROW((void)device.read_blob(name), StoreError);
        EXPECT_THROW((void)device.read_doc(name), StoreError);
    }
    // Where "../escape" would have landed, seen from devices/1.
    EXPECT_FALSE(fs::exists(dir / "devices" / "escape"));
    EXPECT_EQ(device.read_blob("cid.bin"), (std::vector<std::uint8_t>{1, 2}));
}

class GenerationTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    fs::path file = tmp.path() / "x.gen";
};

TEST_F(GenerationTest, CountsFromZeroAndIsSharedThroughTheFile) {
    Generation writer(file);
    const Generation reader(file);
    // Nothing has written the file yet, and a missing counter reads as 0.
    EXPECT_EQ(reader.read(), 0u);
    EXPECT_EQ(writer.bump(), 1u);
    EXPECT_EQ(writer.bump(), 2u);
    // The reader was made before both bumps, so it has to look at the file again on each read.
    EXPECT_EQ(reader.read(), 2u);
}

// Other tools poll the file directly: 8 bytes, little-endian.
TEST_F(GenerationTest, FileIsEightBytesLittleEndian) {
    // The length is given because the zero bytes would end a C string early.
    std::ofstream(file, std::ios::binary).write("\xFF\x01\x00\x00\x00\x00\x00\x01", 8);
    Generation generation(file);
    EXPECT_EQ(generation.read(), 0x01000000000001FFu);
    // The low bytes FF 01 are 0x01FF; adding 1 carries into the second byte and gives 0x0200,
    // stored as 00 02. The 01 in the last byte shows that all eight bytes are read and kept.
    EXPECT_EQ(generation.bump(), 0x0100000000000200u);
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes, (std::vector<char>{0x00, 0x02, 0, 0, 0, 0, 0, 0x01}));
}

}  // namespace
}  // namespace wqx::sim
