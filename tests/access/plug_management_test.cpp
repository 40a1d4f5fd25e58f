// Restart, safe removal, removal and rescan, notifications and drive hiding, as their
// effect on the bench shows.
#include <chrono>
#include <thread>

#include "access/access_fixture.h"
#include "wqx/access.h"
#include "wqx/codes.h"

namespace wqx::test {
namespace {

class PlugTest : public AccessTest {
protected:
    // Three devices of one model: D:, E:, F:.
    std::vector<BenchDevice> AddThree() {
        std::vector<BenchDevice> devices;
        for (int i = 0; i < 3; ++i) devices.push_back(add(Model::M4190));
        return devices;
    }

    // The devices a test gets from add are snapshots and do not follow later changes; this fetches
    // the present state by id. Ejected and removed devices are still found, but the id must be one
    // the bench knows, as the lookup result is dereferenced.
    sim::BenchDevice Now(const BenchDevice& d) { return *bench().device(d.id); }
};

// The device acted on is the one behind the letter, also where each device lists two
// matching hardware ids.
TEST_F(PlugTest, RestartDeviceRestartsTheLettersDevice) {
    for (std::size_t target = 0; target < 3; ++target) {
        restart(OsFamily::Nt);
        const auto devices = AddThree();
        const char letter = devices[target].letters[0].letter;
        EXPECT_EQ(RestartDevice(letter), 1) << letter;
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const BenchDevice now = Now(devices[i]);
            EXPECT_EQ(now.state, sim::PlugState::Plugged);
            // A restarted device ends up Plugged as before, so only a new plug_order reveals the
            // restart; it must change for the target and for no other device.
            EXPECT_EQ(now.plug_order != devices[i].plug_order, i == target) << letter << " device " << i;
        }
    }
    EXPECT_NE(debug().find("USB\\VID_1E3D&PID_1000&REV_0100\r\n"), std::string::npos);
}

// Benches where counting devices in letter order, counting one product id, or
// comparing 20 characters of the serial names another device than the letter's own.
struct DeviceChoiceCase {
    const char* name;
    std::vector<BenchDevice> (*build)(sim::Bench& b);
};

const DeviceChoiceCase kDeviceChoiceCases[] = {
    {"letters out of plug order",
     [](sim::Bench& b) {
         // D: and E:, D: unplugged, a third device takes D:, the first comes back on F:.
         BenchDevice first = b.add({});
         const BenchDevice second = b.add({});
         b.unplug(first.id);
         const BenchDevice third = b.add({});
         // Takes the snapshot anew: first now sits on F:, and the old copy would still say D:,
         // which belongs to third. Letter order is thus third, second, first, whereas plug order
         // is second, third, first.
         first = b.plug(first.id);
         return std::vector<BenchDevice>{first, second, third};
     }},
    {"another product id first",
     [](sim::Bench& b) {
         sim::AddOptions other;
         // This device gets D:, so E: is the second device but the first with the default product
         // id; a count within that id would be off by one.
         other.pid = 0x2000;
         const BenchDevice a = b.add(other);
         const BenchDevice second = b.add({});
         return std::vector<BenchDevice>{a, second, b.add({})};
     }},
    {"serials equal in their first 20 characters",
     [](sim::Bench& b) {
         std::vector<BenchDevice> devices;
         for (const char* serial : {"ABCDEFGHIJKLMNOPQRST-0001", "ABCDEFGHIJKLMNOPQRST-0002"}) {
             sim::AddOptions o;
             o.serial = serial;
             devices.push_back(b.add(o));
         }
         return devices;
     }},
};

TEST_F(PlugTest, RemovalAndRestartActOnTheLettersOwnDevice) {
    for (const auto& c : kDeviceChoiceCases) {
        for (const bool eject : {true, false}) {
            // A fresh bench per target: acting on a device changes the plug order.
            for (std::size_t target = 0;; ++target) {
                // The number of devices is known only after the build, so the loop has no bound of
                // its own and ends when target reaches the size, having set up one bench more than
                // it acts on.
                restart(OsFamily::Nt);
                const auto devices = c.build(bench());
                if (target == devices.size()) break;
                const char letter = devices[target].letters.at(0).letter;
                if (eject) {
                    EXPECT_EQ(EjectDiskDevice(letter), 1) << c.name << " " << letter;
                } else {
                    EXPECT_EQ(RestartDevice(letter), 1) << c.name << " " << letter;
                }
                for (std::size_t i = 0; i < devices.size(); ++i) {
                    const BenchDevice now = Now(devices[i]);
                    // Ejecting shows in the state, restarting only in the plug order.
                    const bool acted =
                        eject ? now.state == sim::PlugState::Ejected : now.plug_order != devices[i].plug_order;
                    EXPECT_EQ(acted, i == target)
                        << c.name << (eject ? ": eject " : ": restart ") << letter << " device " << i;
                }
            }
        }
    }
}

// Two devices with one serial give no way to tell which of them is behind the letter, so the calls
// must refuse rather than pick one. For SafeRemoveDisk no result is checked here; the loop below
// reads its outcome from the device states.
TEST_F(PlugTest, DevicesThatCannotBeToldApartAreLeftAlone) {
    sim::AddOptions same;
    same.serial = "TWIN-SERIAL";
    const BenchDevice a = add(Model::M4190, same);
    const BenchDevice b = add(Model::M4190, same);
    EXPECT_EQ(EjectDiskDevice(b.letters[0].letter), 0);
    SafeRemoveDisk(b.letters[0].letter);
    EXPECT_EQ(RestartDevice(b.letters[0].letter), 0);
    for (const auto& d : {a, b}) {
        EXPECT_EQ(Now(d).state, sim::PlugState::Plugged);
        EXPECT_EQ(Now(d).plug_order, d.plug_order);
    }
}

TEST_F(PlugTest, RestartOfALetterWithoutDeviceDoesNothing) {
    const auto devices = AddThree();
    EXPECT_EQ(RestartDevice('K'), 0);
    for (const auto& d : devices) EXPECT_EQ(Now(d).plug_order, d.plug_order);
}

TEST_F(PlugTest, SafeRemoveDiskEjectsTheLettersDevice) {
    for (std::size_t target = 0; target < 3; ++target) {
        restart(OsFamily::Nt);
        const auto devices = AddThree();
        SafeRemoveDisk(devices[target].letters[0].letter);
        for (std::size_t i = 0; i < devices.size(); ++i)
            EXPECT_EQ(Now(devices[i]).state, i == target ? sim::PlugState::Ejected : sim::PlugState::Plugged)
                << "target " << target << " device " << i;
    }
}

TEST_F(PlugTest, SafeRemoveDiskOfACdromDevice) {
    const BenchDevice first = add(Model::M4190);
    const BenchDevice cdrom = add_cdrom_device();
    // The second letter, F:, stands for the whole device: the CD-ROM unit on E: goes with it.
    SafeRemoveDisk(cdrom.letters[1].letter);
    EXPECT_EQ(Now(cdrom).state, sim::PlugState::Ejected);
    EXPECT_EQ(Now(first).state, sim::PlugState::Plugged);
    SafeRemoveDisk('K');
    EXPECT_EQ(Now(first).state, sim::PlugState::Plugged);
}

TEST_F(PlugTest, EjectDeviceByOrdinal) {
    const auto devices = AddThree();
    // Ordinals start at 1, so with three devices both 4 and 0 are out of range.
    EXPECT_EQ(EjectDevice(4), 0);
    EXPECT_EQ(EjectDevice(0), 0);
    EXPECT_EQ(EjectDevice(2), 1);
    EXPECT_EQ(Now(devices[1]).state, sim::PlugState::Ejected);
    // An ejected device is no longer present: the ordinals of the others move up.
    EXPECT_EQ(EjectDevice(2), 1);
    EXPECT_EQ(Now(devices[2]).state, sim::PlugState::Ejected);
    EXPECT_EQ(Now(devices[0]).state, sim::PlugState::Plugged);
}

TEST_F(PlugTest, RemoveAndRescanTheControllersDevices) {
    sim::AddOptions options;
    options.pid = 0x2000;
    const BenchDevice second_product = add(Model::M4190, options);
    options.pid = 0x4000;
    const BenchDevice foreign = add(Model::M4190, options);
    const BenchDevice plain = add(Model::M4190);

    // With 0 the call removes nothing and only reports that a matching device is present;
    // RemoveWQXDevicesWithoutMatch shows the 0 it gives otherwise.
    EXPECT_EQ(RemoveWQXDevices(0), 1);
    for (const auto& d : {second_product, foreign, plain}) EXPECT_EQ(Now(d).state, sim::PlugState::Plugged);

    EXPECT_EQ(RemoveWQXDevices(1), 1);
    EXPECT_EQ(Now(second_product).state, sim::PlugState::Removed);
    EXPECT_EQ(Now(plain).state, sim::PlugState::Removed);
    EXPECT_EQ(Now(foreign).state, sim::PlugState::Plugged);
    char letters[26] = {};
    // The foreign device is still listed: its product id spares it from the removal, but the
    // listing goes by what the unit itself answers.
    EXPECT_EQ(GetSysInfo(letters, nullptr, nullptr), 1);

    EXPECT_EQ(RescanDevices(), 1);
    for (const auto& d : {second_product, foreign, plain}) EXPECT_EQ(Now(d).state, sim::PlugState::Plugged);
    EXPECT_EQ(GetSysInfo(letters, nullptr, nullptr), 3);

    // The device is Plugged both before and after the combined call, so the changed order is the
    // proof that it went and came back.
    const std::uint64_t before = Now(plain).plug_order;
    EXPECT_EQ(RemoveAndRescan(), 1);
    EXPECT_EQ(Now(plain).state, sim::PlugState::Plugged);
    EXPECT_NE(Now(plain).plug_order, before);
}

TEST_F(PlugTest, RemoveWQXDevicesWithoutMatch) {
    sim::AddOptions options;
    options.pid = 0x4000;
    add(Model::M4190, options);
    EXPECT_EQ(RemoveWQXDevices(0), 0);
    EXPECT_EQ(RemoveWQXDevices(1), 0);
}

TEST_F(PlugTest, NotificationRegistrationToggles) {
    constexpr WQX_HWND kWindow = 0x7000;
    const BenchDevice d = add(Model::M4190);
    auto device_changes = [&] {
        int n = 0;
        for (const auto& m : host().headless_messages().history())
            if (m.window == kWindow && m.message == WQX_WM_DEVICECHANGE) ++n;
        return n;
    };
    // Messages may arrive after the replug returns, so this polls every 10 ms until enough have
    // come or the limit passes. The limit is long where a message is expected, as success ends the
    // wait early, and short where none should come, as that wait runs in full.
    auto wait_for_change = [&](int at_least, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (device_changes() < at_least && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return device_changes() >= at_least;
    };

    RegisterDiskNotification(1, kWindow);
    EXPECT_NE(access::state().NotificationHandle.load(), 0u);
    bench().replug(d.id);
    EXPECT_TRUE(wait_for_change(1, std::chrono::seconds(5)));

    RegisterDiskNotification(1, kWindow);  // a second call while registered unregisters
    EXPECT_EQ(access::state().NotificationHandle.load(), 0u);
    // Without this, a message from the first replug would count as one from the second.
    host().headless_messages().clear_history();
    bench().replug(d.id);
    EXPECT_FALSE(wait_for_change(1, std::chrono::milliseconds(500)));

    RegisterDiskNotification(0, kWindow);
    EXPECT_EQ(access::state().NotificationHandle.load(), 0u);
}

TEST_F(PlugTest, HideDriveLetter) {
    constexpr char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
    host::Registry& registry = host().registry();
    EXPECT_EQ(HideDriveLetter('E', 1), 0) << "the policy key does not exist";
    ASSERT_TRUE(registry.create_key(host::RegistryRoot::CurrentUser, kKey));
    EXPECT_EQ(HideDriveLetter('1', 1), 0);

    // Bit 0 of the mask is A:, so E: is bit 4 and 1 << 4 = 16. The second row runs on the values
    // the first one wrote, which makes its 0 a bit that was cleared, not one that was never set.
    const struct {
        int hide;
        std::uint32_t mask;
        std::uint32_t notice;
    } cases[] = {{1, 16, 0x80}, {0, 0, 0x100}};
    for (const auto& c : cases) {
        host().shell().clear_records();
        EXPECT_EQ(HideDriveLetter('E', c.hide), 1);
        for (const char* value : {"NoDrives", "NoViewOnDrive"}) {
            // 99 is neither of the expected masks, so a read that leaves data alone cannot pass.
            std::uint32_t data = 99;
            EXPECT_TRUE(registry.read_dword(host::RegistryRoot::CurrentUser, kKey, value, data)) << value;
            EXPECT_EQ(data, c.mask) << value;
        }
        EXPECT_EQ(host().shell().setting_broadcasts(), 1u);
        EXPECT_EQ(host().shell().notices(), (std::vector<sim::ShellNotice>{{c.notice, "E:\\"}}));
    }
}

class LegacyPlugTest : public PlugTest {
protected:
    void SetUp() override {
        PlugTest::SetUp();
        // The base set-up has to come first; the restart then switches the bench to the legacy
        // family before a test adds devices.
        restart(OsFamily::Legacy);
    }
};

// Removal by letter takes the letter's own device there too; RemoveLegacyMassStorage
// itself takes the first mass-storage device of the tree.
TEST_F(LegacyPlugTest, RemovesTheLettersDeviceAndTheFirstMassStorageDevice) {
    const BenchDevice first = add(Model::Older);
    const BenchDevice second = add(Model::Older);
    // The second device is chosen by its letter although the first was plugged in earlier, and on
    // the legacy family it ends up Removed, not Ejected.
    EXPECT_EQ(EjectDiskDevice(second.letters[0].letter), 1);
    EXPECT_EQ(Now(first).state, sim::PlugState::Plugged);
    EXPECT_EQ(Now(second).state, sim::PlugState::Removed);
    EXPECT_EQ(EjectDiskDevice('Q'), 0);
    // This call takes no letter. With second already gone it reaches first, and a further call
    // finds nothing and returns 0.
    EXPECT_EQ(RemoveLegacyMassStorage(), 1);
    EXPECT_EQ(Now(first).state, sim::PlugState::Removed);
    EXPECT_EQ(RemoveLegacyMassStorage(), 0);
}

}  // namespace
}  // namespace wqx::test
