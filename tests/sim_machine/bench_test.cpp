// The bench's device management: letters, plug states, identities, bench.json.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/bench_fixture.h"
#include "tests/support/host_files.h"

namespace wqx::sim {
namespace {

// Drives a bench on disk through adding, plugging, leaving and reopening, and checks what each
// step does to letters, plug order, generation and stored identity. Several tests open a second
// Bench on the same folder to stand for another process, so what it reports must have travelled
// through the files. The later tests damage those files and expect a StoreError with the damaged
// content left alone. This helper joins a device's letters in unit order, so a two-unit device
// compares as one string such as "EF".
std::string letters_of(const BenchDevice& d) {
    std::string s;
    for (const auto& u : d.letters) s += u.letter;
    return s;
}

using BenchTest = BenchFixture;

// Units take letters one by one, so the CD-ROM device gets E for LUN 0 and F for LUN 1, and the
// next device starts at G.
TEST_F(BenchTest, LettersGoFromDInPlugOrderAndComeBackFreed) {
    const BenchDevice a = add_device();
    const BenchDevice cd = add_cdrom_device();
    const BenchDevice b = add_device();
    EXPECT_EQ(letters_of(a), "D");
    ASSERT_EQ(letters_of(cd), "EF");
    EXPECT_EQ(cd.letters[0].type, UnitType::CdRom);
    EXPECT_EQ(cd.letters[0].lun, 0);
    EXPECT_EQ(cd.letters[1].type, UnitType::Disk);
    EXPECT_EQ(cd.letters[1].lun, 1);
    EXPECT_EQ(letters_of(b), "G");

    // Unplugging frees E and F; the next unit takes the lowest free letter, and a device
    // plugged again fills the gap left and then goes past the last letter in use.
    bench().unplug(cd.id);
    EXPECT_TRUE(bench().device(cd.id)->letters.empty());
    EXPECT_FALSE(bench().find_letter('E'));
    EXPECT_EQ(letters_of(add_device()), "E");
    // D, E and G are taken by now, so the device's first unit gets F and its second skips G to H.
    // A device's letters need not be adjacent.
    EXPECT_EQ(letters_of(bench().plug(cd.id)), "FH");

    // The lookup ignores case, and the pair it returns names both the device and the unit that
    // owns the letter.
    const auto found = bench().find_letter('h');
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first.id, cd.id);
    EXPECT_EQ(found->second.lun, 1);
}

TEST_F(BenchTest, AddWithoutPlugLeavesTheDeviceDetached) {
    AddOptions options;
    options.plug = false;
    const BenchDevice d = add_device(options);
    EXPECT_EQ(d.state, PlugState::Unplugged);
    EXPECT_TRUE(d.letters.empty());
    EXPECT_EQ(letters_of(bench().plug(d.id)), "D");
    // Plugging a plugged device changes nothing.
    const auto before = bench().generation();
    EXPECT_EQ(letters_of(bench().plug(d.id)), "D");
    EXPECT_EQ(bench().generation(), before);
}

TEST_F(BenchTest, SerialsAreUniqueUnlessGiven) {
    AddOptions given;
    given.serial = "WQX000000002";  // what the second generated serial would be
    const BenchDevice first = add_device();
    const BenchDevice second = add_device(given);
    const BenchDevice third = add_device();
    EXPECT_EQ(second.identity.serial, "WQX000000002");
    // A set drops duplicates, so three entries prove that the third device's generated serial
    // avoided the one given by hand.
    const std::set<std::string> serials{first.identity.serial, second.identity.serial, third.identity.serial};
    EXPECT_EQ(serials.size(), 3u);
    // The controller answers with the bench's identity.
    EXPECT_EQ(bench().controller(third.id).identity().serial, third.identity.serial);
}

TEST_F(BenchTest, IdentityOptionsReachBenchJsonAndController) {
    AddOptions options;
    options.model = Model::Older;
    options.capacity_sectors = 1u << 20;
    options.signature = Signature::Bar;
    options.pid = 0x2000;
    const BenchDevice d = add_device(options);

    // This bench shares no memory with the fixture's, so the values it shows were read back from
    // the folder.
    const Bench other = Bench::open(bench_dir());  // as another process sees it
    const auto seen = other.device(d.id);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->identity.model, Model::Older);
    EXPECT_EQ(seen->identity.capacity_sectors, 1u << 20);
    EXPECT_EQ(seen->identity.signature, Signature::Bar);
    EXPECT_EQ(seen->identity.pid, 0x2000);
    // The options left the vendor id alone, so this is the default. In bench.json it appears in
    // decimal, 7741 for 0x1E3D.
    EXPECT_EQ(seen->identity.vid, 0x1E3D);
    EXPECT_EQ(bench().controller(d.id).identity().pid, 0x2000);
}

// One way for a device to leave the host: the call that does it, the state it must end in, and
// whether a rescan alone plugs it again.
struct LeaveCase {
    const char* name;
    void (*leave)(Bench&, std::uint32_t);
    PlugState state;
    bool back_at_rescan;
};

class LeaveTest : public BenchFixture, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveTest, FreesLettersBumpsGenerationAndRescanBringsBackOnlyRemoved) {
    const LeaveCase& c = GetParam();
    const BenchDevice d = add_device();
    // Opened before the device leaves, so its generation can only rise if it notices a change made
    // through another Bench.
    const Bench other = Bench::open(bench_dir());
    const auto before = other.generation();

    c.leave(bench(), d.id);
    // The device stays known to the bench in each of the three states; only its letters are gone.
    const BenchDevice left = *bench().device(d.id);
    EXPECT_EQ(left.state, c.state);
    EXPECT_TRUE(left.letters.empty());
    EXPECT_FALSE(bench().find_letter('D'));
    EXPECT_GT(other.generation(), before);

    bench().rescan();
    const BenchDevice after = *bench().device(d.id);
    EXPECT_EQ(after.state, c.back_at_rescan ? PlugState::Plugged : c.state);
    // No other device holds a letter, so a device that returns gets D, the lowest one, again.
    EXPECT_EQ(letters_of(after), c.back_at_rescan ? "D" : "");
    if (c.back_at_rescan) {
        // Coming back counts as a new plug, which moves the device behind those plugged earlier.
        EXPECT_GT(after.plug_order, d.plug_order);
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, LeaveTest,
    ::testing::Values(LeaveCase{"unplug", [](Bench& b, std::uint32_t id) { b.unplug(id); }, PlugState::Unplugged,
                                false},
                      LeaveCase{"eject", [](Bench& b, std::uint32_t id) { b.eject(id); }, PlugState::Ejected, false},
                      LeaveCase{"remove", [](Bench& b, std::uint32_t id) { b.remove(id); }, PlugState::Removed, true}),
    [](const auto& p) { return std::string(p.param.name); });

// A re-plug acts as a power cycle for the controller's volatile state, while the host side gives
// the same letter back.
TEST_F(BenchTest, ReplugKeepsLettersAndResetsTheSecurityState) {
    const BenchDevice d = add_device();
    // The reference is used again after the re-plug, so this test relies on the bench keeping the
    // same controller object across it.
    PersistentDevice& c = bench().controller(d.id);
    std::vector<std::uint8_t> login(512);
    std::vector<std::uint8_t> cdb{0xF1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(c.execute(Command{cdb, 0, Direction::Out, login}, TransportInfo{}).good);
    // Without this check the last expectation would also hold for a login that never opened
    // anything.
    ASSERT_TRUE(c.ram_state().security_open);

    const BenchDevice again = bench().replug(d.id);
    EXPECT_EQ(letters_of(again), "D");
    EXPECT_GT(again.plug_order, d.plug_order);
    EXPECT_FALSE(c.ram_state().security_open);
}

// An open bench keeps the state it read at open only until the bench changes.
TEST_F(BenchTest, ABenchOpenedBeforeAChangeSeesIt) {
    const Bench other = Bench::open(bench_dir());  // another process, opened first
    // Asking for the devices here makes this bench hold the empty state before the change, so a
    // stale copy would fail the checks below.
    ASSERT_TRUE(other.devices().empty());
    const BenchDevice d = add_device();
    ASSERT_TRUE(other.device(d.id).has_value());
    EXPECT_EQ(letters_of(*other.device(d.id)), letters_of(d));
    bench().unplug(d.id);
    EXPECT_TRUE(other.device(d.id)->letters.empty());
}

TEST_F(BenchTest, UnknownDeviceIsABenchError) {
    EXPECT_THROW(bench().plug(99), BenchError);
    EXPECT_THROW(bench().controller(99), BenchError);
    // Looking up an unknown id is a normal question with an empty answer; only operations on it
    // throw.
    EXPECT_FALSE(bench().device(99));
}

TEST(BenchOpenTest, MissingBenchIsABenchError) {
    const auto dir = unique_temp_path("wqx-nobench");
    EXPECT_FALSE(Bench::exists(dir));
    EXPECT_THROW(Bench::open(dir), BenchError);
}

TEST(BenchOpenTest, InitKeepsTheFamilyOfAnExistingBench) {
    const auto dir = unique_temp_path("wqx-bench");
    {
        // The inner scope ends this bench before the folder is initialised again, so the second
        // init has to work from what is on disk.
        Bench b = Bench::init(dir, OsFamily::Legacy);
        b.add({});
    }
    const Bench again = Bench::init(dir, OsFamily::Vista);
    // The family passed to init counts only for a new bench; here the stored Legacy wins over
    // Vista.
    EXPECT_EQ(again.os(), OsFamily::Legacy);
    EXPECT_EQ(again.devices().size(), 1u);
    std::filesystem::remove_all(dir);
}

// A damaged bench.json: the name becomes the test's suffix, and the content is written to the file
// as it stands.
struct CorruptCase {
    const char* name;
    const char* content;
};

class CorruptBenchTest : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptBenchTest, StoreErrorNamesTheFileAndNothingIsOverwritten) {
    const auto dir = unique_temp_path("wqx-bench");
    Bench::init(dir);
    const auto file = dir / "bench.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << GetParam().content;

    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and the braced list could not be deduced.
    for (auto attempt : {+[](const std::filesystem::path& d) { Bench::open(d); },
                         +[](const std::filesystem::path& d) { Bench::init(d); }}) {
        try {
            attempt(dir);
            ADD_FAILURE() << "no error for " << GetParam().name;
        } catch (const StoreError& e) {
            EXPECT_EQ(e.file().filename(), "bench.json");
        }
    }
    // Comparing the full text shows that neither open nor init repaired or replaced the file, so
    // its content can still be recovered by hand.
    EXPECT_EQ(testsupport::ReadHostText(file), GetParam().content);
    std::filesystem::remove_all(dir);
}

// The cases go from text that does not parse to a file that is sound but for one value: the last
// one has a letter of two characters, "DD".
INSTANTIATE_TEST_SUITE_P(
    Files, CorruptBenchTest,
    ::testing::Values(CorruptCase{"truncated", "{\"os\": \"nt\", \"devi"},
                      CorruptCase{"unknown_family", R"({"os":"dos","next_id":1,"plug_counter":0,"devices":[]})"},
                      CorruptCase{"devices_not_a_list", R"({"os":"nt","next_id":1,"plug_counter":0,"devices":7})"},
                      CorruptCase{"bad_letter",
                                  R"({"os":"nt","next_id":2,"plug_counter":1,"devices":[{"id":1,"model":"4190",
                                  "capacity_sectors":8,"serial":"S","signature":"WQX","vid":7741,"pid":4096,
                                  "state":"plugged","plug_order":1,"letters":[{"letter":"DD","lun":0,"type":"disk"}]}]})"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(BenchTest, CorruptDeviceFolderPropagatesItsStoreError) {
    const BenchDevice d = add_device();
    bench().unplug(d.id);
    // A new Bench has not loaded the device's controller, so plugging must read the damaged
    // documents.
    Bench fresh = Bench::open(bench_dir());  // nothing cached yet
    const auto folder = bench_dir() / "devices" / std::to_string(d.id);
    std::vector<std::filesystem::path> docs;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".json") docs.push_back(e.path());
    // With no documents found, both loops over them would pass without testing anything.
    ASSERT_FALSE(docs.empty());
    for (const auto& p : docs) std::ofstream(p, std::ios::trunc) << "{broken";

    EXPECT_THROW(fresh.plug(d.id), StoreError);
    // The failed plug must not leave the device half attached.
    EXPECT_EQ(fresh.device(d.id)->state, PlugState::Unplugged);
    for (const auto& p : docs) EXPECT_EQ(testsupport::ReadHostText(p), "{broken");
}

}  // namespace
}  // namespace wqx::sim
