// A unit named by its volume or by its device's serial instead of its letter, on the
// bench's simulated system.
#include <gtest/gtest.h>

#include <string>

#include "host/unit_names.h"
#include "tests/support/bench_fixture.h"

namespace wqx::sim {
namespace {

using UnitNamesTest = BenchFixture;

// A small device of the given serial number.
AddOptions small_with_serial(const std::string& serial) {
    AddOptions o;
    o.serial = serial;
    o.capacity_sectors = 64 * 2048;
    return o;
}

TEST_F(UnitNamesTest, TheSystemListsEachPluggedUnitWithItsVolumeAndSerial) {
    add_device(small_with_serial("ONE"));                   // D
    add_cdrom_device(64 * 2048, small_with_serial("TWO"));  // E CD-ROM, F disk
    const BenchDevice gone = add_device(small_with_serial("GONE"));
    bench().unplug(gone.id);

    const auto names = host().system().unit_names();
    ASSERT_EQ(names.size(), 3u);
    const struct {
        char letter;
        const char* volume;
        const char* serial;
    } expected[] = {{'D', "\\\\.\\D:", "ONE"}, {'E', "\\\\.\\E:", "TWO"}, {'F', "\\\\.\\F:", "TWO"}};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].letter, expected[i].letter);
        EXPECT_EQ(names[i].nodes, std::vector<std::string>{expected[i].volume});
        EXPECT_EQ(names[i].serial, expected[i].serial);
        EXPECT_TRUE(names[i].usb_path.empty());
    }
    EXPECT_EQ(names[1].device, names[2].device);
    EXPECT_NE(names[0].device, names[1].device);
}

TEST_F(UnitNamesTest, ANameFindsOneUnitOrSaysWhyNot) {
    add_device(small_with_serial("ONE"));                   // D
    add_cdrom_device(64 * 2048, small_with_serial("TWO"));  // E CD-ROM, F disk
    add_device(small_with_serial("SAME"));                  // G
    add_device(small_with_serial("SAME"));                  // H
    const BenchDevice gone = add_device(small_with_serial("GONE"));
    bench().unplug(gone.id);

    const auto names = host().system().unit_names();
    const struct {
        const char* name;
        host::NameMatch match;
        char letter;
    } cases[] = {
        {"serial:ONE", host::NameMatch::One, 'D'},
        // A serial names its device's first unit, whatever type the others are.
        {"serial:TWO", host::NameMatch::One, 'E'},
        {"\\\\.\\F:", host::NameMatch::One, 'F'},
        {"\\\\.\\G:", host::NameMatch::One, 'G'},
        // Two devices with one serial: the serial names neither.
        {"serial:SAME", host::NameMatch::Several, 0},
        // An unplugged device has no units to name.
        {"serial:GONE", host::NameMatch::Unknown, 0},
        {"serial:", host::NameMatch::Unknown, 0},
        {"serial:one", host::NameMatch::Unknown, 0},
        {"serial:ON", host::NameMatch::Unknown, 0},
        {"\\\\.\\Q:", host::NameMatch::Unknown, 0},
        {"", host::NameMatch::Unknown, 0},
        {"ONE", host::NameMatch::Unknown, 0},
    };
    for (const auto& c : cases) {
        const host::NamedUnit found = host::find_named_unit(names, c.name);
        EXPECT_EQ(found.match, c.match) << c.name;
        EXPECT_EQ(found.letter, c.letter) << c.name;
    }
}

}  // namespace
}  // namespace wqx::sim
