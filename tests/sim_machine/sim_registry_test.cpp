// The Registry facet: keys kept in the bench, and the legacy family's generated
// plug-and-play keys.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/bench_fixture.h"

namespace wqx::sim {
namespace {

using host::RegistryRoot;

constexpr const char* kPolicy = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";

using RegistryTest = BenchFixture;

TEST_F(RegistryTest, ValuesPersistInTheBenchAcrossHosts) {
    host::Registry& r = host().registry();
    // A write into a missing key must fail rather than create the key, so callers have to call
    // create_key first.
    EXPECT_FALSE(r.write_dword(RegistryRoot::CurrentUser, kPolicy, "NoDrives", 16));  // no key yet
    ASSERT_TRUE(r.create_key(RegistryRoot::CurrentUser, kPolicy));
    EXPECT_TRUE(r.create_key(RegistryRoot::CurrentUser, kPolicy));                // already there
    // Creating the long policy path also creates each parent on the way. The lower-case spelling
    // shows that key names, like value names, are matched without regard to case.
    EXPECT_TRUE(r.key_exists(RegistryRoot::CurrentUser, "software\\microsoft"));  // parents too
    EXPECT_FALSE(r.key_exists(RegistryRoot::LocalMachine, kPolicy));
    ASSERT_TRUE(r.write_dword(RegistryRoot::CurrentUser, kPolicy, "NoDrives", 16));
    ASSERT_TRUE(r.write_dword(RegistryRoot::CurrentUser, kPolicy, "NoViewOnDrive", 16));
    // This replaces the first value instead of adding a second one, so NoDrives goes from 16 to 8.
    // The read through the other host below expects that 8.
    ASSERT_TRUE(r.write_dword(RegistryRoot::CurrentUser, kPolicy, "nodrives", 8));  // names ignore case

    // Another host on the same bench (another process) reads what this one wrote.
    SimMachine other(Bench::open(bench_dir()), ClockMode::Virtual);
    // The first host stays alive while this one reads, so a value held only in the first host's
    // memory until shutdown would not be found here.
    host::Registry& o = other.registry();
    std::uint32_t v = 0;
    // The path differs from kPolicy in case and has a backslash at both ends, yet it has to
    // resolve to the same key.
    ASSERT_TRUE(o.read_dword(RegistryRoot::CurrentUser,
                             "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\", "NoDrives", v));
    EXPECT_EQ(v, 8u);
    std::string text;
    EXPECT_FALSE(o.read_string(RegistryRoot::CurrentUser, kPolicy, "NoDrives", text));  // a number, not a text

    EXPECT_TRUE(o.delete_value(RegistryRoot::CurrentUser, kPolicy, "NoDrives"));
    // Deleting a value that is already gone reports failure, so the result tells whether something
    // was removed.
    EXPECT_FALSE(o.delete_value(RegistryRoot::CurrentUser, kPolicy, "NoDrives"));
    // The deletion went through the other host, so this one must not answer from an earlier copy
    // of the values. The neighbouring value has to survive.
    EXPECT_FALSE(r.read_dword(RegistryRoot::CurrentUser, kPolicy, "NoDrives", v));
    EXPECT_TRUE(r.read_dword(RegistryRoot::CurrentUser, kPolicy, "NoViewOnDrive", v));
}

TEST_F(RegistryTest, SubkeysAreTheDirectChildrenInCreationOrder) {
    host::Registry& r = host().registry();
    // The key A is never created by itself: it comes into being as the parent of Deep. It
    // therefore takes its place between B and C, and Deep is left out of the listing because it is
    // a grandchild of Software.
    for (const char* k : {"Software\\B", "Software\\A\\Deep", "Software\\C", "Other"})
        ASSERT_TRUE(r.create_key(RegistryRoot::LocalMachine, k));
    std::vector<std::string> names;
    ASSERT_TRUE(r.subkeys(RegistryRoot::LocalMachine, "Software", names));
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A", "C"}));
    // An empty path stands for the root itself. The vector still holds B, A and C from the call
    // before, so the exact match also requires the call to replace its contents, not append to
    // them.
    ASSERT_TRUE(r.subkeys(RegistryRoot::LocalMachine, "", names));
    EXPECT_EQ(names, (std::vector<std::string>{"Software", "Other"}));
    // A missing key is a failure, which keeps it distinct from an existing key without subkeys.
    EXPECT_FALSE(r.subkeys(RegistryRoot::LocalMachine, "Missing", names));
}

TEST_F(RegistryTest, DynDataExistsOnlyOnTheLegacyFamily) {
    // A device is plugged in first, so the absent keys below are due to the host's family and not
    // to an empty bench.
    add_device();
    host::Registry& r = host().registry();
    std::vector<std::string> names;
    EXPECT_FALSE(r.key_exists(RegistryRoot::DynData, ""));
    EXPECT_FALSE(r.subkeys(RegistryRoot::DynData, "Config Manager\\Enum", names));
    EXPECT_FALSE(r.create_key(RegistryRoot::DynData, "Config Manager"));
    // The generated Enum branch under LocalMachine belongs to the legacy family as well, so it
    // must be missing here too.
    EXPECT_FALSE(r.key_exists(RegistryRoot::LocalMachine, "Enum"));
}

TEST_F(RegistryTest, CorruptRegistryFileFailsWithoutBeingReplaced) {
    host::Registry& r = host().registry();
    ASSERT_TRUE(r.create_key(RegistryRoot::CurrentUser, kPolicy));
    const auto file = bench_dir() / "host" / "registry.json";
    ASSERT_TRUE(std::filesystem::exists(file));
    // Five bytes leave only a fragment of the file. The existence check above has to come first,
    // because resize_file throws when there is no file.
    std::filesystem::resize_file(file, 5);
    const auto size = std::filesystem::file_size(file);
    EXPECT_FALSE(r.key_exists(RegistryRoot::CurrentUser, kPolicy));
    EXPECT_FALSE(r.write_dword(RegistryRoot::CurrentUser, kPolicy, "NoDrives", 1));
    EXPECT_FALSE(r.create_key(RegistryRoot::CurrentUser, "Software\\X"));
    // The failed write and create must leave the fragment as it was. Starting over with an empty
    // registry would change the size and lose whatever could still be recovered from the file.
    EXPECT_EQ(std::filesystem::file_size(file), size);
}

// ---------------------------------------------------------------------------
// The legacy plug-and-play keys, walked as the legacy discovery walks them.

struct LegacyUnit {
    // Path of the unit's key below "Enum\" in LocalMachine, and the link between the two registry
    // roots.
    std::string hardware_key;
    // Kept as the texts the registry holds, so a letter is "D" and a LUN is "0", not numbers.
    std::string class_name, letter, lun, target;
};

class LegacyKeysTest : public BenchFixture {
protected:
    // The generated keys exist only for this family, so the restart has to happen before a test
    // calls walk().
    void SetUp() override { restart(OsFamily::Legacy); }

    // Every "Config Manager\Enum" subkey in registry order with its LocalMachine values.
    std::vector<LegacyUnit> walk() {
        // Checks here are EXPECT and not ASSERT, because ASSERT returns without a value and cannot
        // be used in a function that returns one. After a failed read the field stays empty and
        // the unit is still added, so the result has one entry per subkey.
        host::Registry& r = host().registry();
        std::vector<std::string> names;
        EXPECT_TRUE(r.subkeys(RegistryRoot::DynData, "Config Manager\\Enum", names));
        std::vector<LegacyUnit> units;
        for (const auto& n : names) {
            LegacyUnit u;
            EXPECT_TRUE(
                r.read_string(RegistryRoot::DynData, "Config Manager\\Enum\\" + n, "HardWareKey", u.hardware_key));
            const std::string key = "Enum\\" + u.hardware_key;
            EXPECT_TRUE(r.read_string(RegistryRoot::LocalMachine, key, "Class", u.class_name));
            EXPECT_TRUE(r.read_string(RegistryRoot::LocalMachine, key, "CurrentDriveLetterAssignment", u.letter));
            EXPECT_TRUE(r.read_string(RegistryRoot::LocalMachine, key, "SCSILUN", u.lun));
            EXPECT_TRUE(r.read_string(RegistryRoot::LocalMachine, key, "SCSITargetID", u.target));
            units.push_back(u);
        }
        return units;
    }
};

std::string after_second_backslash(const std::string& key) {
    const auto first = key.find('\\');
    // A failed first search is passed on as it is, because npos + 1 would wrap to 0 and search
    // from the start again. "A\B\C" gives "C", and a key with fewer than two backslashes gives an
    // empty string.
    const auto second = first == std::string::npos ? first : key.find('\\', first + 1);
    return second == std::string::npos ? std::string() : key.substr(second + 1);
}

TEST_F(LegacyKeysTest, OneKeyPerUnitGroupedByDeviceDiskFirst) {
    add_device();                               // D
    const BenchDevice cd = add_cdrom_device();  // E CD-ROM (LUN 0), F disk (LUN 1)
    const auto units = walk();
    // This must stop the test on a mismatch, since the checks below index up to units[2].
    ASSERT_EQ(units.size(), 3u);

    for (const auto& u : units) {
        EXPECT_EQ(after_second_backslash(u.hardware_key).substr(0, 5), "WQXMB") << u.hardware_key;
        EXPECT_EQ(u.target, "0");
    }
    EXPECT_EQ(units[0].class_name, "DiskDrive");
    EXPECT_EQ(units[0].letter, "D");
    EXPECT_EQ(units[0].lun, "0");
    // The CD-ROM device's disk key comes first, so the walk meets its disk unit first.
    EXPECT_EQ(units[1].class_name, "DiskDrive");
    EXPECT_EQ(units[1].letter, "F");
    EXPECT_EQ(units[1].lun, "1");
    // Only the first five characters of the class are fixed by this test; the disk units are
    // compared in full.
    EXPECT_EQ(units[2].class_name.substr(0, 5), "CDROM");
    EXPECT_EQ(units[2].letter, "E");
    EXPECT_EQ(units[2].lun, "0");

    // Keys of one device agree in all but their last two characters; other devices'
    // keys do not.
    auto stem = [](const std::string& k) { return k.substr(0, k.size() - 2); };
    EXPECT_EQ(units[1].hardware_key.size(), units[2].hardware_key.size());
    EXPECT_EQ(stem(units[1].hardware_key), stem(units[2].hardware_key));
    // With equal lengths and equal stems, this leaves the last two characters as the only place
    // where the keys can differ.
    EXPECT_NE(units[1].hardware_key, units[2].hardware_key);
    EXPECT_NE(stem(units[0].hardware_key), stem(units[1].hardware_key));

    // Unplugging takes both units of the device away, so three keys become one. The key remembered
    // from the earlier walk must be gone from LocalMachine too, not only from the Enum list.
    bench().unplug(cd.id);
    EXPECT_EQ(walk().size(), 1u);
    EXPECT_FALSE(host().registry().key_exists(RegistryRoot::LocalMachine, "Enum\\" + units[2].hardware_key));
}

TEST_F(LegacyKeysTest, GeneratedKeysAreReadOnly) {
    add_device();
    const auto units = walk();
    ASSERT_EQ(units.size(), 1u);
    host::Registry& r = host().registry();
    const std::string key = "Enum\\" + units[0].hardware_key;
    EXPECT_FALSE(r.delete_value(RegistryRoot::LocalMachine, key, "Class"));
    std::string cls;
    // Reading the value again shows that the refused deletion really left it in place.
    EXPECT_TRUE(r.read_string(RegistryRoot::LocalMachine, key, "Class", cls));
}

}  // namespace
}  // namespace wqx::sim
