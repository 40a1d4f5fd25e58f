// Discovery of the controller's units on device trees built in a umockdev testbed:
// which units count, in which order they get their letters, which nodes they have.
// Runs under umockdev's preload library (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <libudev.h>
#include <sys/syscall.h>
#include <umockdev.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/headless_messages.h"
#include "native_host/null_diagnostics.h"
#include "host/linux/device_monitor.h"
#include "host/linux/disk_service.h"
#include "host/linux/native_plug_and_play.h"
#include "host/linux/native_system.h"
#include "host/linux/native_volumes.h"
#include "host/unit_names.h"
#include "host/linux/udev_units.h"
#include "wqx/codes.h"

namespace wqx::host::linux_host {
namespace {

// Takes ownership of a string allocated by GLib: copies it, frees it and returns the copy. Null
// gives an empty string, and g_free accepts null too.
std::string take(gchar* text) {
    std::string s = text ? text : "";
    g_free(text);
    return s;
}

// A device tree in the testbed: USB devices, each with SCSI units, each unit with its
// sg node and, when it has one, its block device.
class Tree {
public:
    Tree() : bed_(umockdev_testbed_new()) {}
    ~Tree() { g_object_unref(bed_); }

    std::string usb(const char* port, const char* vendor, const char* serial) {
        const std::string devname = std::string("bus/usb/001/") + std::to_string(++devices_ + 1);
        const std::string dev = take(umockdev_testbed_add_device(
            bed_, "usb", port, nullptr, "idVendor", vendor, "idProduct", "1000", "serial", serial, "authorized", "1",
            "remove", "", nullptr, "DEVTYPE", "usb_device", "DEVNAME", devname.c_str(), nullptr));
        const std::string intf = std::string(port) + ":1.0";
        const std::string interface = take(umockdev_testbed_add_device(bed_, "usb", intf.c_str(), dev.c_str(), nullptr,
                                                                       "DEVTYPE", "usb_interface", nullptr));
        const std::string host_name = "host" + std::to_string(hosts_);
        ++hosts_;
        const std::string host = take(umockdev_testbed_add_device(bed_, "scsi", host_name.c_str(), interface.c_str(),
                                                                  nullptr, "DEVTYPE", "scsi_host", nullptr));
        const std::string target = "target" + std::to_string(hosts_ - 1) + ":0:0";
        target_ = take(umockdev_testbed_add_device(bed_, "scsi", target.c_str(), host.c_str(), nullptr, "DEVTYPE",
                                                   "scsi_target", nullptr));
        return dev;
    }

    // A unit of the last USB device; `block` empty for a unit without a block driver.
    std::string unit(unsigned lun, const char* type, const std::string& block) {
        // usb() has already advanced the counter, so the current host is one below it. Without an
        // earlier usb() call this would wrap around.
        const unsigned host = hosts_ - 1;
        const std::string address = std::to_string(host) + ":0:0:" + std::to_string(lun);
        const std::string scsi = take(umockdev_testbed_add_device(
            bed_, "scsi", address.c_str(), target_.c_str(), "type", type, nullptr, "DEVTYPE", "scsi_device", nullptr));
        // Numbered in the order of the calls across the whole tree, not by LUN or port. This lets
        // the tests tell the order of discovery from the order of letters.
        const std::string sg = "sg" + std::to_string(sg_++);
        take(umockdev_testbed_add_device(bed_, "scsi_generic", sg.c_str(), scsi.c_str(), nullptr, "DEVNAME", sg.c_str(),
                                         nullptr));
        if (!block.empty()) {
            // Disks are spaced sixteen minor numbers apart, as the Linux sd driver does: the first
            // gets 0, the second 16. Units without a block device use none up.
            const std::string minor = std::to_string(16 * blocks_++);
            take(umockdev_testbed_add_device(bed_, "block", block.c_str(), scsi.c_str(), nullptr, "DEVTYPE", "disk",
                                             "DEVNAME", block.c_str(), "MAJOR", "8", "MINOR", minor.c_str(), nullptr));
        }
        return scsi;
    }

    void uevent(const std::string& syspath, const char* action) {
        umockdev_testbed_uevent(bed_, syspath.c_str(), action);
    }
    void remove(const std::string& syspath) { umockdev_testbed_remove_device(bed_, syspath.c_str()); }
    // A plain file as the device node /dev/`name`, for code that opens the node.
    void node_file(const std::string& name) {
        const std::filesystem::path dev = std::filesystem::path(take(umockdev_testbed_get_root_dir(bed_))) / "dev";
        std::filesystem::create_directories(dev);
        std::ofstream(dev / name).put('\0');
    }

private:
    UMockdevTestbed* bed_;
    unsigned devices_ = 0, hosts_ = 0, sg_ = 0, blocks_ = 0;
    std::string target_;  // the SCSI target of the last USB device
};

struct UdevFree {
    void operator()(udev* u) const { udev_unref(u); }
};

std::vector<NativeUnit> discover() {
    std::unique_ptr<udev, UdevFree> u(udev_new());
    return discover_units(u.get());
}

// "D=sg0/sda" per unit, in letter order.
std::string summary(const std::vector<NativeUnit>& units) {
    std::string s;
    for (const NativeUnit& u : units) {
        if (!s.empty()) s += ' ';
        // Cuts off the five characters of "/dev/". A unit without an sg node would make substr
        // throw, while a missing block node is shown as "-".
        s += std::string(1, u.letter) + "=" + u.sg_node.substr(5) + "/" +
             (u.block_node.empty() ? "-" : u.block_node.substr(5));
    }
    return s;
}

TEST(NativeDiscovery, RunsInATestbed) {
    Tree tree;
    // Without the preload library, libudev would look at the real machine's devices instead of the
    // testbed.
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run it with umockdev's preload library";
}

TEST(NativeDiscovery, LettersFollowPortPathThenLun) {
    const struct {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // needs no std::function.
        void (*build)(Tree&);
        const char* expected;
    } cases[] = {
        {"one device", [](Tree& t) { t.usb("1-1", "1e3d", "A"), t.unit(0, "0", "sda"); }, "D=sg0/sda"},
        {"two devices, the later port plugged first",
         [](Tree& t) {
             // The device on port 1-2 is added first and gets sg0 and sda, but the expected letter
             // is E, because port 1-1 sorts ahead of it.
             t.usb("1-2", "1e3d", "B"), t.unit(0, "0", "sda");
             t.usb("1-1", "1e3d", "A"), t.unit(0, "0", "sdb");
         },
         "D=sg1/sdb E=sg0/sda"},
        {"three devices, port 1-10 after 1-9",
         [](Tree& t) {
             // Compared as text, "1-10" would come before "1-9"; the numeric order gives 1-9 the
             // letter D and 1-10 the letter E.
             t.usb("1-10", "1e3d", "C"), t.unit(0, "0", "sda");
             t.usb("1-9", "1e3d", "B"), t.unit(0, "0", "sdb");
             t.usb("2-1", "1e3d", "D"), t.unit(0, "0", "sdc");
         },
         "D=sg1/sdb E=sg0/sda F=sg2/sdc"},
        {"two LUNs found in reverse, a CD-ROM without a block driver",
         [](Tree& t) {
             t.usb("1-1", "1e3d", "A");
             t.unit(1, "0", "sda");
             // LUN 0 is added second and so owns sg1, yet it gets D. Having no block device does
             // not cost a unit its letter.
             t.unit(0, "5", "");
         },
         "D=sg1/- E=sg0/sda"},
        {"a device of another vendor between two of ours",
         [](Tree& t) {
             t.usb("1-1", "1e3d", "A"), t.unit(0, "0", "sda");
             // The foreign unit uses up sg1 and sdb but no letter, so the next matching device
             // follows directly with E.
             t.usb("1-2", "0781", "X"), t.unit(0, "0", "sdb");
             t.usb("1-3", "1e3d", "B"), t.unit(0, "0", "sdc");
         },
         "D=sg0/sda E=sg2/sdc"},
    };
    for (const auto& c : cases) {
        // A fresh tree for each row, so that node numbers start at sg0 again and no devices are
        // left over from the row before.
        Tree tree;
        c.build(tree);
        EXPECT_EQ(summary(discover()), c.expected) << c.what;
    }
}

TEST(NativeDiscovery, UnitsCarryTheirUsbDeviceAndScsiAddress) {
    Tree tree;
    tree.usb("3-1.4", "1e3d", "SER9");
    tree.unit(0, "5", "sr0");
    tree.unit(1, "0", "sdb");
    const auto units = discover();
    ASSERT_EQ(units.size(), 2u);
    // SCSI type 5 is a CD-ROM drive. It comes first because its LUN is lower.
    EXPECT_EQ(units[0].scsi_type, 5u);
    EXPECT_EQ(units[1].lun, 1u);
    EXPECT_EQ(units[1].serial, "SER9");
    EXPECT_EQ(units[1].usb_port, "3-1.4");
    EXPECT_EQ(units[1].usb_devnode, "/dev/bus/usb/001/2");
    EXPECT_EQ(units[1].block_major, 8u);
    EXPECT_EQ(units[0].usb_syspath, units[1].usb_syspath);
    // The plug-and-play tree holds one USB node with both units below it.
    const auto nodes = build_tree(units);
    // Four nodes: one at the top, the USB device at index 1, then the two units at 2 and 3. The
    // assertion also guards the indexing below.
    ASSERT_EQ(nodes.size(), 4u);
    // The ids appear in upper case here, although the device attribute holds "1e3d".
    EXPECT_EQ(nodes[1].instance_id, "USB\\VID_1E3D&PID_1000\\SER9");
    EXPECT_EQ(nodes[2].parent, nodes[1].id);
    EXPECT_EQ(nodes[3].class_name, "DiskDrive");
    EXPECT_EQ(nodes[2].class_name, "CDROM");
}

// Scripts name a unit by its nodes or its device's serial: letters shift when a device
// leaves, these stay.
TEST(NativeDiscovery, UnitsAreNamedByTheirNodesAndSerial) {
    Tree tree;
    tree.usb("1-2", "1e3d", "SER9");
    tree.unit(0, "0", "sda");
    tree.unit(1, "5", "");
    tree.usb("1-1", "1e3d", "SER1");
    tree.unit(0, "0", "sdb");
    UnitDirectory units;
    NativeSystem system(units);
    const auto names = system.unit_names();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].nodes, (std::vector<std::string>{"/dev/sg2", "/dev/sdb"}));
    EXPECT_EQ(names[0].usb_path, "1-1");
    EXPECT_EQ(names[2].nodes, std::vector<std::string>{"/dev/sg1"});
    EXPECT_EQ(names[2].serial, "SER9");

    const struct {
        const char* name;
        host::NameMatch match;
        char letter;
    } cases[] = {
        {"/dev/sdb", host::NameMatch::One, 'D'},     {"/dev/sg2", host::NameMatch::One, 'D'},
        {"/dev/sg1", host::NameMatch::One, 'F'},     {"/dev/sda", host::NameMatch::One, 'E'},
        {"serial:SER9", host::NameMatch::One, 'E'},  {"serial:SER1", host::NameMatch::One, 'D'},
        {"/dev/sdc", host::NameMatch::Unknown, 0},   {"/dev/sd", host::NameMatch::Unknown, 0},
        {"serial:SER", host::NameMatch::Unknown, 0},
    };
    for (const auto& c : cases) {
        const host::NamedUnit found = host::find_named_unit(names, c.name);
        EXPECT_EQ(found.match, c.match) << c.name;
        EXPECT_EQ(found.letter, c.letter) << c.name;
    }
}

// The volume lock refuses a unit while the given mount table has its disk or one of its
// partitions mounted, and takes it when nothing of it is.
TEST(NativeVolumeLock, AMountedUnitIsRefusedAndAnUnmountedOneTaken) {
    const struct {
        const char* name;
        std::vector<std::string> points;
        bool locked;
    } cases[] = {
        {"nothing mounted", {}, true},
        {"its disk mounted", {"/media/op/STICK"}, false},
        {"two partitions mounted", {"/media/op/ONE", "/media/op/TWO"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        tree.usb("1-1", "1e3d", "SER1");
        tree.unit(0, "0", "sda");
        tree.node_file("sg0");
        tree.node_file("sda");
        UnitDirectory units;
        NullDiagnostics diagnostics;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
        NativeVolumes volumes(units, diagnostics, [&](std::uint32_t major, std::uint32_t minor) {
            asked.emplace_back(major, minor);
            return c.points;
        });
        const Handle h = volumes.open('D');
        ASSERT_NE(h, kInvalidHandle);
        EXPECT_EQ(volumes.lock(h), c.locked);
        EXPECT_EQ(asked, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{8, 0}}))
            << "the table is asked about the unit's own block device";
        EXPECT_EQ(volumes.unlock(h), c.locked);
        volumes.close(h);
    }
}

TEST(NativeDiscovery, ADeviceRemovedDuringEnumerationIsLeftOut) {
    Tree tree;
    tree.usb("1-1", "1e3d", "A");
    tree.unit(0, "0", "sda");
    const std::string gone = tree.usb("1-2", "1e3d", "B");
    tree.unit(0, "0", "sdb");
    std::unique_ptr<udev, UdevFree> u(udev_new());
    // The paths are collected before the device is removed, so the second one refers to a device
    // that is gone by the time it is described.
    const auto paths = scan_scsi_devices(u.get());
    ASSERT_EQ(paths.size(), 2u);
    tree.remove(gone);
    std::vector<NativeUnit> units;
    for (const auto& p : paths)
        if (auto unit = describe_unit(u.get(), p, kControllerVendor)) units.push_back(*unit);
    // Letters are given out after the vanished unit has dropped out, so it leaves no gap.
    assign_letters(units);
    EXPECT_EQ(summary(units), "D=sg0/sda");
}

// The desktop's disk service as safe removal meets it: every call it gets, one answer.
class RecordingDiskService final : public DiskService {
public:
    RecordingDiskService(std::vector<std::string>& calls, std::string answer)
        : calls_(calls), answer_(std::move(answer)) {}
    ServiceRefusal unmount(const std::string& node) override { return record("unmount " + node); }
    ServiceRefusal power_off(const std::string& node) override { return record("power-off " + node); }

private:
    ServiceRefusal record(std::string call) {
        calls_.push_back(std::move(call));
        return answer_;
    }
    std::vector<std::string>& calls_;
    std::string answer_;
};

TEST(NativeSafeRemoval, GoesThroughTheDiskServiceWhereItRuns) {
    const struct {
        const char* what;
        bool service;
        const char* answer;
        bool ok;
        std::vector<std::string> calls;
        const char* remove;  // what the USB device's sysfs `remove` holds afterwards
    } cases[] = {
        {"the service powers the drive off", true, "", true, {"power-off /dev/sdb"}, ""},
        // The policy's refusal is the outcome: nothing is tried behind the service's back.
        {"the service refuses",
         true,
         "Not authorized (org.freedesktop.UDisks2.Error.NotAuthorized)",
         false,
         {"power-off /dev/sdb"},
         ""},
        {"no service on the bus", false, "", true, {}, "1"},
    };
    for (const auto& c : cases) {
        Tree tree;
        const std::string usb = tree.usb("1-1", "1e3d", "SER1");
        tree.unit(0, "5", "");
        tree.unit(1, "0", "sdb");
        std::vector<std::string> calls;
        HeadlessMessages messages;
        UnitDirectory units;
        NativePlugAndPlay pnp(
            units, [&]() -> Messages& { return messages; },
            [&]() -> std::unique_ptr<DiskService> {
                if (!c.service) return nullptr;
                return std::make_unique<RecordingDiskService>(calls, c.answer);
            });
        EXPECT_EQ(pnp.request_eject("USB\\VID_1E3D&PID_1000\\SER1"), c.ok) << c.what;
        EXPECT_EQ(pnp.last_error(), c.ok ? 0u : static_cast<std::uint32_t>(EACCES)) << c.what;
        // The code is the calling thread's, as the system keeps it: another thread's
        // units (apply's workers) read their own.
        std::uint32_t other_thread = 1;
        std::thread([&] { other_thread = pnp.last_error(); }).join();
        EXPECT_EQ(other_thread, 0u) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(read_sysfs(usb + "/remove"), c.remove) << c.what;
    }
}

// Collects what the monitor posts.
class PostedMessages final : public Messages {
public:
    // Stores window, message and wparam in that order, which the test reads back as indices 0 to
    // 2; the last parameter is dropped. The mutex is shared with wait_for, so messages may arrive
    // from another thread.
    bool post(Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t) override {
        std::lock_guard lock(mutex_);
        posted_.push_back({window, message, wparam});
        changed_.notify_all();
        return true;
    }
    void pump() override {}
    std::vector<std::array<std::uintptr_t, 3>> wait_for(std::size_t n) {
        std::unique_lock lock(mutex_);
        // Gives up after five seconds and returns what has arrived, so a lost message fails the
        // size check instead of hanging the test. More than `n` entries can come back as well.
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return posted_.size() >= n; });
        return posted_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::array<std::uintptr_t, 3>> posted_;
};

// One unit in a testbed and a monitor with window 0x4242 registered.
class NativeDeviceMonitor : public ::testing::Test {
protected:
    NativeDeviceMonitor() {
        tree.usb("1-1", "1e3d", "A");
        scsi = tree.unit(0, "0", "sda");
        EXPECT_TRUE(monitor.add(0x11, 0x4242));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ~NativeDeviceMonitor() override { monitor.remove(0x11); }

    Tree tree;
    std::string scsi;
    PostedMessages messages;
    DeviceMonitor monitor{[this]() -> Messages& { return messages; }};
};

TEST_F(NativeDeviceMonitor, UnitArrivalAndRemovalReachTheRegisteredWindow) {
    // The SCSI device itself is not watched; its sg node and its disk are.
    tree.uevent(scsi, "add");
    tree.uevent(scsi + "/sg0", "add");
    tree.uevent(scsi + "/sda", "remove");
    const auto posted = messages.wait_for(2);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0][0], 0x4242u);
    EXPECT_EQ(posted[0][1], WQX_WM_DEVICECHANGE);
    EXPECT_EQ(posted[0][2], WQX_DBT_DEVICEARRIVAL);
    EXPECT_EQ(posted[1][2], WQX_DBT_DEVICEREMOVECOMPLETE);
}

// Interrupts every thread but the calling one with a signal whose handler does nothing:
// the monitor's wait is among them.
void interrupt_other_threads() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    ::sigaction(SIGUSR2, &action, nullptr);
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        if (tid != static_cast<pid_t>(::syscall(SYS_gettid))) ::syscall(SYS_tgkill, ::getpid(), tid, SIGUSR2);
    }
}

TEST_F(NativeDeviceMonitor, KeepsWatchingAfterASignalInterruptedItsWait) {
    interrupt_other_threads();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tree.uevent(scsi + "/sg0", "add");
    EXPECT_EQ(messages.wait_for(1).size(), 1u);
}

// Numbers are compared by value, so 9 comes before 10 at either level. A hub's port precedes the
// ports behind it, as 1-1 does 1-1.1, and equal paths are not less than each other, as a sort
// order requires.
TEST(NativeDiscovery, PortPathsCompareNumberByNumber) {
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {{"1-9", "1-10", true},
                 {"1-1.2", "1-1.10", true},
                 {"2-1", "1-9", false},
                 {"1-1", "1-1.1", true},
                 {"1-2", "1-2", false}};
    for (const auto& c : cases) EXPECT_EQ(port_path_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

}  // namespace
}  // namespace wqx::host::linux_host
