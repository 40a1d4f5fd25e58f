// What the bench does with the files it keeps when they are lost, damaged, or aimed at:
// a lost bench.json, a lost image, a corrupt device beside a healthy one and limits of
// what a device can hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/bench_fixture.h"
#include "tests/support/host_files.h"

namespace wqx::sim {
namespace {

namespace fs = std::filesystem;

class BenchStoreTest : public BenchFixture {
protected:
    // The password and the data a device holds, to tell it from a blank one.
    void mark(const BenchDevice& d) {
        ASSERT_TRUE(write_blocks(d.letters.front().letter, 100, std::vector<std::uint8_t>(512, 0x5A)));
    }
    bool marked(const BenchDevice& d) {
        return read_blocks(bench().device(d.id)->letters.front().letter, 100, 1) ==
               std::vector<std::uint8_t>(512, 0x5A);
    }
};

// The tool's own hint after bench.json is lost is `bench init`, then `bench add`: the
// devices left must come back as they were, and the new one must get a folder of its own.
TEST_F(BenchStoreTest, InitAfterALostBenchJsonAdoptsTheDevicesAndAddKeepsThem) {
    AddOptions first;
    first.serial = "KEEP-ME";
    const BenchDevice kept = add_device(first);
    mark(kept);
    const BenchDevice second = add_device();
    fs::create_directories(bench_dir() / "devices" / "7");  // a folder that holds no device
    fs::remove(bench_dir() / "bench.json");

    Bench again = Bench::init(bench_dir());
    ASSERT_EQ(again.devices().size(), 2u);
    EXPECT_EQ(again.device(kept.id)->identity.serial, "KEEP-ME");
    EXPECT_EQ(again.device(second.id)->state, PlugState::Unplugged);
    const BenchDevice added = again.add({});
    EXPECT_EQ(added.id, 8u);
    EXPECT_TRUE(fs::exists(bench_dir() / "devices" / "7"));
    again.plug(kept.id);
    EXPECT_TRUE(marked(kept));
}

TEST_F(BenchStoreTest, InitRefusesToGuessACorruptLeftOverDevice) {
    const BenchDevice d = add_device();
    fs::remove(bench_dir() / "bench.json");
    std::ofstream(folder(d) / "device.json", std::ios::trunc) << "{broken";
    try {
        Bench::init(bench_dir());
        ADD_FAILURE() << "a corrupt device was adopted or dropped";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.file(), folder(d) / "device.json");
    }
    EXPECT_FALSE(fs::exists(bench_dir() / "bench.json"));
}

TEST_F(BenchStoreTest, AddNeverTakesOverAFolderThatIsThere) {
    fs::create_directories(bench_dir() / "devices" / "1");
    std::ofstream(bench_dir() / "devices" / "1" / "wpro.bin") << "someone's state";
    const BenchDevice d = add_device();
    EXPECT_EQ(d.id, 2u);
    EXPECT_EQ(testsupport::ReadHostText(bench_dir() / "devices" / "1" / "wpro.bin"), "someone's state");
}

struct Refused {
    const char* name;
    AddOptions options;
};

AddOptions with_capacity(std::uint64_t sectors) {
    AddOptions o;
    o.capacity_sectors = sectors;
    return o;
}

AddOptions with_serial(std::string serial) {
    AddOptions o;
    o.serial = std::move(serial);
    return o;
}

class AddRefusal : public BenchStoreTest, public ::testing::WithParamInterface<Refused> {};

// Refused before anything is written, and a device that cannot be made leaves no folder.
TEST_P(AddRefusal, LeavesNothingBehind) {
    EXPECT_THROW(add_device(GetParam().options), std::exception);
    EXPECT_TRUE(bench().devices().empty());
    EXPECT_TRUE(fs::is_empty(bench_dir() / "devices"));
    EXPECT_EQ(add_device().id, 1u) << "the number of a refused device is not used up";
}

INSTANTIATE_TEST_SUITE_P(Options, AddRefusal,
                         ::testing::Values(Refused{"two_tebibytes", with_capacity(1ull << 32)},
                                           Refused{"no_sectors", with_capacity(0)},
                                           Refused{"serial_of_31", with_serial(std::string(31, 'S'))},
                                           Refused{"empty_serial", with_serial("")},
                                           Refused{"serial_with_a_line_break", with_serial("AB\nCD")}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(BenchStoreTest, TheLargestSerialAndCapacityAreKept) {
    AddOptions o = with_serial(std::string(kMaxSerialChars, 'S'));
    o.capacity_sectors = kMaxCapacitySectors;
    o.plug = false;
    const BenchDevice d = add_device(o);
    EXPECT_EQ(bench().controller(d.id).identity().serial, std::string(30, 'S'));
}

TEST_F(BenchStoreTest, ALostImageIsAnErrorAndIsNotMadeAgain) {
    const BenchDevice d = add_device();
    bench().unplug(d.id);
    fs::remove(folder(d) / "media.img");
    Bench fresh = Bench::open(bench_dir());
    try {
        fresh.plug(d.id);
        ADD_FAILURE() << "a blank image replaced the lost one";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.file(), folder(d) / "media.img");
    }
    EXPECT_FALSE(fs::exists(folder(d) / "media.img"));
}

// A device whose files are broken still leaves the host, can be removed from the bench,
// and stops nothing else: the healthy device beside it keeps answering.
TEST_F(BenchStoreTest, ACorruptDeviceCanBeUnpluggedAndDiscarded) {
    const BenchDevice broken = add_device();
    const BenchDevice healthy = add_device();
    std::ofstream(folder(broken) / "device.json", std::ios::trunc) << "{broken";
    Bench fresh = Bench::open(bench_dir());

    EXPECT_NO_THROW(fresh.unplug(broken.id));
    EXPECT_EQ(fresh.device(broken.id)->state, PlugState::Unplugged);
    EXPECT_THROW(fresh.plug(broken.id), StoreError);
    fresh.discard(broken.id);
    EXPECT_FALSE(fresh.device(broken.id));
    EXPECT_FALSE(fs::exists(folder(broken)));
    EXPECT_EQ(fresh.device(healthy.id)->state, PlugState::Plugged);
    EXPECT_THROW(fresh.discard(broken.id), BenchError);
}

}  // namespace
}  // namespace wqx::sim
