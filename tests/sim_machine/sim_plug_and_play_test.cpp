// The PlugAndPlay facet: the device tree, its operations and device-change notices.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "tests/support/bench_fixture.h"
#include "wqx/codes.h"

namespace wqx::sim {
namespace {

// Runs the device tree and its operations against bench devices, then checks the window messages
// that follow a change. Tests usually list the nodes, find a device's USB node by serial and pass
// its instance id to an operation, whose result is then read back from the bench. The error code
// belongs to the calling thread. Notices are posted by a watcher running beside the test, so those
// tests poll the message queue with wait_for() and compare its history.
class PlugAndPlayTest : public BenchFixture {
protected:
    host::PlugAndPlay& pnp() { return host().plug_and_play(); }

    // The USB node of device `serial` in a listing.
    static const host::DeviceNode* usb_node(const std::vector<host::DeviceNode>& nodes, const std::string& serial) {
        // The backslash is part of the suffix, so a serial that is merely the tail of a longer one
        // does not match. The pointer refers into the caller's vector and is valid only as long as
        // that listing lives.
        for (const auto& n : nodes)
            if (n.class_name == "USB" && n.instance_id.ends_with("\\" + serial)) return &n;
        return nullptr;
    }

    std::string usb_instance(const BenchDevice& d) {
        // The full listing also holds attached devices that are stopped, so an id can be found
        // after an eject. The id is returned as a copy because the listing ends with this call; an
        // empty string means no node.
        const auto nodes = pnp().devices(false);
        const host::DeviceNode* n = usb_node(nodes, d.identity.serial);
        return n ? n->instance_id : std::string();
    }
};

TEST_F(PlugAndPlayTest, TreeListsEachDeviceWithItsStorageNodes) {
    const BenchDevice plain = add_device();
    AddOptions options;
    options.pid = 0x2000;
    const BenchDevice cd = add_cdrom_device(64 * 2048, options);

    const auto nodes = pnp().devices(true);
    // The root, two nodes for the plain device (USB and disk), and three for the CD-ROM device
    // (USB, disk and CD-ROM).
    ASSERT_EQ(nodes.size(), 1u + 2u + 3u);
    EXPECT_EQ(nodes[0].parent, nodes[0].id);  // the root is its own parent

    // Positions in the listing, not node ids: the parent check looks up the id at parent_at.
    struct Expected {
        std::size_t at;
        std::string class_name;
        std::size_t parent_at;
    };
    // The order matters as much as the classes: each device's USB node comes straight before its
    // storage nodes, and devices follow one another in plug order.
    const Expected layout[] = {{1, "USB", 0}, {2, "DiskDrive", 1}, {3, "USB", 0}, {4, "DiskDrive", 3}, {5, "CDROM", 3}};
    for (const Expected& e : layout) {
        EXPECT_EQ(nodes[e.at].class_name, e.class_name) << e.at;
        EXPECT_EQ(nodes[e.at].parent, nodes[e.parent_at].id) << e.at;
        EXPECT_TRUE(nodes[e.at].present);
    }

    EXPECT_EQ(nodes[1].instance_id, "USB\\VID_1E3D&PID_1000\\" + plain.identity.serial);
    EXPECT_EQ(nodes[1].hardware_ids,
              (std::vector<std::string>{"USB\\VID_1E3D&PID_1000&REV_0100", "USB\\VID_1E3D&PID_1000"}));
    EXPECT_EQ(nodes[1].description, "USB Mass Storage Device");
    // The product id set in the options shows up in hexadecimal in both hardware ids, the more
    // specific one with the revision first.
    EXPECT_EQ(nodes[3].hardware_ids,
              (std::vector<std::string>{"USB\\VID_1E3D&PID_2000&REV_0100", "USB\\VID_1E3D&PID_2000"}));
    EXPECT_EQ(nodes[3].instance_id, "USB\\VID_1E3D&PID_2000\\" + cd.identity.serial);

    // Only the USB nodes carry the USB hardware ids, so a search for them meets one node
    // per device.
    for (const auto& n : nodes)
        for (const auto& id : n.hardware_ids)
            EXPECT_EQ(id.find("USB\\VID_") != std::string::npos, n.class_name == "USB") << id;

    // Parent links are ids, so two nodes sharing one would make the tree ambiguous.
    std::vector<std::uint32_t> ids;
    for (const auto& n : nodes) ids.push_back(n.id);
    EXPECT_EQ(std::set<std::uint32_t>(ids.begin(), ids.end()).size(), ids.size());
}

// An operation on the tree and what the bench and both listings must show after it.
// back_after_rescan says whether a rescan plugs the device again after the operation has taken it
// out.
struct OperationCase {
    const char* name;
    bool (*operate)(host::PlugAndPlay&, const std::string&);
    PlugState state;  // right after the operation
    bool listed_when_present_only;
    bool back_after_rescan;
};

class OperationTest : public PlugAndPlayTest, public ::testing::WithParamInterface<OperationCase> {};

TEST_P(OperationTest, ActsOnTheBenchDevice) {
    const OperationCase& c = GetParam();
    // This device takes D, so the one under test gets E and has a neighbour that must stay as it
    // was.
    const BenchDevice other = add_device();
    const BenchDevice d = add_device();  // E
    // Taken while the device is plugged; the same id must still name its node after the operation.
    const std::string instance = usb_instance(d);
    ASSERT_FALSE(instance.empty());

    ASSERT_TRUE(c.operate(pnp(), instance));
    EXPECT_EQ(pnp().last_error(), 0u);
    const BenchDevice after = *bench().device(d.id);
    EXPECT_EQ(after.state, c.state);
    EXPECT_EQ(after.letters.empty(), c.state != PlugState::Plugged);
    // The listing of present nodes drops a stopped device, while the full one below keeps it with
    // present set to false.
    EXPECT_EQ(usb_node(pnp().devices(true), d.identity.serial) != nullptr, c.listed_when_present_only);
    const auto all = pnp().devices(false);
    const host::DeviceNode* listed = usb_node(all, d.identity.serial);
    ASSERT_NE(listed, nullptr);  // still attached
    EXPECT_EQ(listed->present, c.state == PlugState::Plugged);
    EXPECT_EQ(bench().device(other.id)->state, PlugState::Plugged);  // the other device is untouched

    ASSERT_TRUE(pnp().rescan());
    const bool plugged = bench().device(d.id)->state == PlugState::Plugged;
    // A device is plugged now either because the operation never took it out or because the rescan
    // brought it back.
    EXPECT_EQ(plugged, c.state == PlugState::Plugged || c.back_after_rescan);
    if (plugged) {
        // D is still held by the other device, so E is again the lowest free letter.
        EXPECT_EQ(bench().device(d.id)->letters.at(0).letter, 'E');
    }
}

// Eject and remove differ only in the rescan: an ejected device stays away, a removed one returns.
// For property_change the last flag is false because the device is plugged already and has nothing
// to come back from.
INSTANTIATE_TEST_SUITE_P(
    Operations, OperationTest,
    ::testing::Values(
        OperationCase{"eject", [](host::PlugAndPlay& p, const std::string& i) { return p.request_eject(i); },
                      PlugState::Ejected, false, false},
        OperationCase{"remove", [](host::PlugAndPlay& p, const std::string& i) { return p.remove_device(i); },
                      PlugState::Removed, false, true},
        OperationCase{"disable_and_remove",
                      [](host::PlugAndPlay& p, const std::string& i) { return p.disable_and_remove_subtree(i); },
                      PlugState::Removed, false, true},
        OperationCase{"property_change",
                      [](host::PlugAndPlay& p, const std::string& i) { return p.property_change(i); },
                      PlugState::Plugged, true, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PlugAndPlayTest, PropertyChangeRestartsTheDevice) {
    const BenchDevice d = add_device();
    // Clears what plugging the device has recorded, so the notes below come from the restart
    // alone.
    bench().controller(d.id).clear_trace();
    ASSERT_TRUE(pnp().property_change(usb_instance(d)));
    const BenchDevice after = *bench().device(d.id);
    EXPECT_GT(after.plug_order, d.plug_order);
    std::vector<std::string> notes;
    for (const auto& e : bench().controller(d.id).trace()) notes.push_back(e.note);
    // Comparing the whole list shows that the restart is one real detach and attach, in that
    // order, with no other command in between.
    EXPECT_EQ(notes, (std::vector<std::string>{"unplug", "plug"}));

    // A restart also brings an ejected device back.
    bench().eject(d.id);
    ASSERT_TRUE(pnp().property_change(usb_instance(d)));
    EXPECT_EQ(bench().device(d.id)->state, PlugState::Plugged);
}

TEST_F(PlugAndPlayTest, OperationsOnWhatIsNotThereFail) {
    const BenchDevice d = add_device();
    const std::string instance = usb_instance(d);
    EXPECT_FALSE(pnp().request_eject("USB\\VID_1E3D&PID_1000\\NOSUCHSERIAL"));
    EXPECT_NE(pnp().last_error(), 0u);
    // The root node is in the listing, but no bench device stands behind it that could be
    // restarted.
    EXPECT_FALSE(pnp().property_change(pnp().devices(true).at(0).instance_id));  // the root
    EXPECT_NE(pnp().last_error(), 0u);

    ASSERT_TRUE(pnp().request_eject(instance));
    EXPECT_EQ(pnp().last_error(), 0u);
    EXPECT_FALSE(pnp().request_eject(instance));  // already stopped
    // An ejected device can still be removed, as it is attached though stopped. Only the second
    // removal finds nothing to do.
    ASSERT_TRUE(pnp().remove_device(instance));
    EXPECT_FALSE(pnp().remove_device(instance));  // already removed
    bench().unplug(d.id);
    EXPECT_FALSE(pnp().property_change(instance));  // detached: not in the tree
    // Unplugging takes the device's nodes out of even the full listing, which leaves the root.
    EXPECT_EQ(pnp().devices(false).size(), 1u);
}

// As on the real system, the error code is the calling thread's: another thread's call,
// failed or not, neither sets nor clears it.
TEST_F(PlugAndPlayTest, EachThreadReadsTheErrorOfItsOwnLastCall) {
    const BenchDevice d = add_device();
    const std::string instance = usb_instance(d);
    ASSERT_FALSE(pnp().request_eject("USB\\VID_1E3D&PID_1000\\NOSUCHSERIAL"));
    const std::uint32_t failed = pnp().last_error();
    ASSERT_NE(failed, 0u);

    // Both start at 1 so that a zero afterwards must have come from last_error().
    std::uint32_t before_any_call = 1, after_its_success = 1;
    // Joining at once keeps the calls in a fixed order: the threads differ, but nothing runs at
    // the same time.
    std::thread([&] {
        before_any_call = pnp().last_error();
        EXPECT_TRUE(pnp().request_eject(instance));
        after_its_success = pnp().last_error();
    }).join();
    EXPECT_EQ(before_any_call, 0u);
    EXPECT_EQ(after_its_success, 0u);
    // The other thread's success would have cleared a shared error code; this thread must still
    // read its own failure.
    EXPECT_EQ(pnp().last_error(), failed);

    std::uint32_t after_its_failure = 0;
    std::thread([&] {
        EXPECT_FALSE(pnp().request_eject(instance));  // already stopped
        after_its_failure = pnp().last_error();
    }).join();
    EXPECT_NE(after_its_failure, 0u);
    // A successful call on this thread does clear its code.
    ASSERT_TRUE(pnp().rescan());
    EXPECT_EQ(pnp().last_error(), 0u);
}

TEST_F(PlugAndPlayTest, StorageNodesAreOperatedThroughTheirDevice) {
    const BenchDevice d = add_cdrom_device();
    const auto nodes = pnp().devices(true);
    const auto cdrom = std::find_if(nodes.begin(), nodes.end(), [](const auto& n) { return n.class_name == "CDROM"; });
    ASSERT_NE(cdrom, nodes.end());
    // The id names the CD-ROM node, yet the whole device is ejected, because a storage node cannot
    // leave without the USB device it belongs to.
    ASSERT_TRUE(pnp().request_eject(cdrom->instance_id));
    EXPECT_EQ(bench().device(d.id)->state, PlugState::Ejected);
    // A stopped device keeps its storage nodes, not present.
    const auto all = pnp().devices(false);
    EXPECT_EQ(
        std::count_if(all.begin(), all.end(), [](const auto& n) { return n.class_name == "CDROM" && !n.present; }), 1);
}

// ---------------------------------------------------------------------------
// Device-change notices.

constexpr host::Window kWindow = 0x4242;

// The messages posted to `window` once at least `count` have arrived (waiting up to a
// few seconds of real time for the watcher).
std::vector<host::PostedMessage> wait_for(host::HeadlessMessages& q, std::size_t count) {
    // The limit only bounds a failing run, since the loop returns as soon as enough messages are
    // there. A steady clock keeps it from moving when the system time is set.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        auto h = q.history();
        // On a timeout the short history is returned without an error, so callers must check the
        // size before they index it. More than count messages can come back too.
        if (h.size() >= count || std::chrono::steady_clock::now() > deadline) return h;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST_F(PlugAndPlayTest, NoticesFollowChangesOfThePluggedSet) {
    // A window handle of 0 or of all ones is refused with a zero registration.
    EXPECT_EQ(pnp().register_notification(0, "{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}"), 0u);
    EXPECT_EQ(pnp().register_notification(~host::Window{0}, ""), 0u);
    // Plugged before the registration, so its arrival must not be among the notices counted below.
    const BenchDevice d = add_device();
    const host::Handle registration = pnp().register_notification(kWindow, "{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}");
    ASSERT_NE(registration, 0u);
    host::HeadlessMessages& q = host().headless_messages();

    bench().unplug(d.id);
    auto h = wait_for(q, 1);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].window, kWindow);
    EXPECT_EQ(h[0].message, static_cast<std::uint32_t>(WQX_WM_DEVICECHANGE));
    EXPECT_EQ(h[0].wparam, static_cast<std::uintptr_t>(WQX_DBT_DEVICEREMOVECOMPLETE));

    // A re-plug is a removal and an arrival, even though the letters stay the same.
    bench().plug(d.id);
    // The history adds up: the removal from before and this arrival make two.
    ASSERT_EQ(wait_for(q, 2).size(), 2u);
    q.clear_history();
    bench().replug(d.id);
    h = wait_for(q, 2);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].wparam, static_cast<std::uintptr_t>(WQX_DBT_DEVICEREMOVECOMPLETE));
    EXPECT_EQ(h[1].wparam, static_cast<std::uintptr_t>(WQX_DBT_DEVICEARRIVAL));

    // Messages go to whatever queue the host has now.
    host::HeadlessMessages supplied;
    // The watcher must look up the host's queue for each message. A queue remembered from the
    // registration would put the eject into q and leave this one empty.
    host().set_messages(&supplied);
    q.clear_history();
    bench().eject(d.id);
    EXPECT_EQ(wait_for(supplied, 1).size(), 1u);
    // The supplied queue is a local of this test, so the host must let go of it before it is
    // destroyed.
    host().set_messages(nullptr);

    pnp().unregister_notification(registration);
    // The device was ejected, so the rescan leaves it out and the plug brings it back. That is a
    // real change, which the ended registration must not report.
    bench().rescan();
    bench().plug(d.id);
    // That nothing arrives can only be shown by giving the watcher time to post. The one message
    // left in the supplied queue is the eject.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(q.history().empty());
    EXPECT_EQ(supplied.history().size(), 1u);
}

TEST_F(PlugAndPlayTest, AnotherProcessPluggingADeviceIsNoticed) {
    // The child is forked before the watcher thread exists and waits for a go.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    // A forked child has only the thread that called fork, so a lock held by a watcher thread at
    // that moment would stay locked in it for good.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(go[1]);
        char byte = 0;
        int status = 1;
        // If the parent ends early and closes its end, read returns 0 and the child exits with
        // status 1 instead of waiting forever.
        if (::read(go[0], &byte, 1) == 1) {
            try {
                // The child opens the bench folder afresh, so the parent can learn of the device
                // only through the files.
                Bench::open(bench_dir()).add({});
                status = 0;
            } catch (...) {
            }
        }
        ::_exit(status);
    }
    ::close(go[0]);
    // Registered before the go byte is written, so the device cannot arrive ahead of the watcher.
    ASSERT_NE(pnp().register_notification(kWindow, ""), 0u);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = -1;
    // Waiting for the child makes sure that the device was added, so a missing notice cannot be
    // blamed on a failed add.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto h = wait_for(host().headless_messages(), 1);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].wparam, static_cast<std::uintptr_t>(WQX_DBT_DEVICEARRIVAL));
    // This process sees the device too.
    EXPECT_EQ(host().system().drive_type('D'), host::DriveType::Removable);
}

}  // namespace
}  // namespace wqx::sim
