// The device locks on a fake storage tree with wine's own mutexes: the key a letter
// gets from its USB device, one caller per device across two holders (two lock tables
// stand for two processes), a dead holder that keeps nobody out, and two real processes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "fake_storage_tree.h"
#include "host/device_key.h"
#include "host/windows/windows_device_identity.h"
#include "host/windows/native_host.h"
#include "host/windows/windows_device_locks.h"

namespace wqx::host::windows_host {
namespace {

using testing::FakeNode;
using testing::FakeUnit;
using testing::storage;

constexpr const char* kPort2 = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)";
constexpr const char* kPort3 = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)";
constexpr const char* kPort4 = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)";

// D and E: the CD-ROM and the disk of one device; F another device; G a device with
// E's serial on another port; H a device the system knows no location of but its hub
// port; C a disk on no USB bus; Z no volume.
void make_machine() {
    storage() = {};
    storage().nodes = {
        {1, {"HTREE\\ROOT\\0", 0, "", ""}},
        {10, {"USB\\VID_1E3D&PID_1000\\WQX0001", 1, kPort2, "Port_#0002.Hub_#0001"}},
        {11, {"USBSTOR\\CDROM&VEN_X\\WQX0001&0", 10, "", ""}},
        {12, {"USBSTOR\\DISK&VEN_X\\WQX0001&1", 10, "", ""}},
        {20, {"USB\\VID_1E3D&PID_1000\\WQX0002", 1, kPort3, ""}},
        {21, {"USBSTOR\\DISK&VEN_X\\WQX0002&0", 20, "", ""}},
        {30, {"USB\\VID_1E3D&PID_1000\\WQX0001", 1, kPort4, ""}},
        {31, {"USBSTOR\\DISK&VEN_X\\WQX0001&0", 30, "", ""}},
        {40, {"usb\\vid_1e3d&pid_1000\\WQX0004", 1, "", "Port_#0001.Hub_#0003"}},
        {41, {"USBSTOR\\DISK&VEN_X\\WQX0004&0", 40, "", ""}},
        {50, {"SCSI\\DISK&VEN_ATA\\4&1&0", 1, "", ""}},
    };
    storage().volumes = {
        {'D', {FILE_DEVICE_CD_ROM, 0, 11}}, {'E', {FILE_DEVICE_DISK, 1, 12}}, {'F', {FILE_DEVICE_DISK, 2, 21}},
        {'G', {FILE_DEVICE_DISK, 3, 31}},   {'H', {FILE_DEVICE_DISK, 4, 41}}, {'C', {FILE_DEVICE_DISK, 0, 50}},
    };
}

// The real table (wine's kernel objects) with the fake storage in place.
Win32Api machine_api() {
    Win32Api api = win32();
    testing::install_storage(api);
    return api;
}

std::string key_of(const Win32Api& api, char letter) {
    const auto device = usb_device_of(api, letter);
    return device ? device_key(device->port, device->serial()) : std::string();
}

bool valid(Handle h) { return h != kInvalidHandle; }

TEST(WindowsDeviceIdentity, ALetterIsKeyedByItsUsbDevicesPortAndSerial) {
    make_machine();
    const Win32Api api = machine_api();
    const struct {
        char letter;
        std::string key;
    } cases[] = {
        {'D', device_key(kPort2, "WQX0001")},
        {'E', device_key(kPort2, "WQX0001")},  // the other unit of D's device
        {'F', device_key(kPort3, "WQX0002")},
        {'G', device_key(kPort4, "WQX0001")},  // D's serial on another port: another device
        {'H', device_key("Port_#0001.Hub_#0003", "WQX0004")},
        {'C', ""},  // on no USB bus
        {'Z', ""},  // no volume
    };
    for (const auto& c : cases) EXPECT_EQ(key_of(api, c.letter), c.key) << c.letter;
    EXPECT_NE(key_of(api, 'E'), key_of(api, 'G'));
}

TEST(WindowsDeviceIdentity, AVolumeWhoseUnitIsNotListedIsNoDevice) {
    make_machine();
    storage().unlisted = {12};  // E's unit went while its volume is still there
    const Win32Api api = machine_api();
    EXPECT_EQ(key_of(api, 'E'), "");
    EXPECT_EQ(key_of(api, 'D'), device_key(kPort2, "WQX0001"));
}

TEST(WindowsDeviceLocks, TheMutexIsNamedInTheSessionsNamespace) {
    EXPECT_EQ(device_mutex_name("1-2-WQX0001"), "Local\\wqx-device-1-2-WQX0001");
}

// Counts the mutexes asked for: a caller that waits tries more than once.
std::atomic<int> mutex_attempts{0};
HANDLE WINAPI counted_mutex(LPSECURITY_ATTRIBUTES attributes, BOOL owned, LPCSTR name) {
    ++mutex_attempts;
    return ::CreateMutexA(attributes, owned, name);
}

class TwoHolders : public ::testing::Test {
protected:
    void SetUp() override {
        make_machine();
        api.CreateMutexA = counted_mutex;
        mutex_attempts = 0;
    }
    Win32Api api = machine_api();
    // Two lock tables: what two processes of the session have.
    std::unique_ptr<DeviceLocks> first = make_windows_device_locks(api);
    std::unique_ptr<DeviceLocks> second = make_windows_device_locks(api);
};

TEST_F(TwoHolders, OnlyTheSameDeviceWaits) {
    const struct {
        char held, asked;
        bool kept_out;
    } cases[] = {
        {'E', 'E', true}, {'D', 'E', true},  {'E', 'D', true},  {'E', 'F', false},
        {'E', 'G', false}, {'E', 'C', false}, {'E', 'Z', false},
    };
    for (const auto& c : cases) {
        const Handle held = first->acquire(c.held, 0);
        ASSERT_TRUE(valid(held)) << c.held;
        // A refusal comes only once the wait is over: one look may take all of it on a
        // busy machine, so the time is what shows the wait, not the number of looks.
        const auto asked_at = std::chrono::steady_clock::now();
        const Handle asked = second->acquire(c.asked, 50);
        const auto waited = std::chrono::steady_clock::now() - asked_at;
        EXPECT_EQ(!valid(asked), c.kept_out) << c.held << " then " << c.asked;
        if (c.kept_out) {
            EXPECT_GE(waited, std::chrono::milliseconds(50)) << "it waited before it failed";
        }
        if (valid(asked)) second->release(asked);
        first->release(held);
    }
}

TEST_F(TwoHolders, TheNativeHostsLocksAreTheseOnes) {
    NativeHost one(api), other(api);
    const Handle held = one.device_locks().acquire('E', 0);
    ASSERT_TRUE(valid(held));
    EXPECT_FALSE(valid(other.device_locks().acquire('D', 20)));
    one.device_locks().release(held);
}

TEST_F(TwoHolders, TheSecondGetsTheDeviceOnceTheFirstGivesItBack) {
    const Handle held = first->acquire('E', 0);
    ASSERT_TRUE(valid(held));
    std::thread giver([&] {
        while (mutex_attempts.load() < 3) std::this_thread::yield();
        first->release(held);  // from another thread than the one that took it
    });
    const Handle asked = second->acquire('D', 20000);
    giver.join();
    EXPECT_TRUE(valid(asked));
    second->release(asked);
}

TEST_F(TwoHolders, ThreadsOfOneProcessShareTheHold) {
    const Handle a = first->acquire('E', 0);
    Handle b = kInvalidHandle;
    std::thread([&] { b = first->acquire('D', 0); }).join();
    EXPECT_TRUE(valid(a));
    EXPECT_TRUE(valid(b));
    first->release(a);
    EXPECT_FALSE(valid(second->acquire('E', 0))) << "one hold is still there";
    first->release(b);
    const Handle c = second->acquire('E', 0);
    EXPECT_TRUE(valid(c));
    second->release(c);
}

TEST_F(TwoHolders, AHolderWhoseThreadEndedKeepsNobodyOut) {
    const std::string name = device_mutex_name(key_of(api, 'E'));
    std::thread([&] {
        const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name.c_str());
        ASSERT_EQ(::WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        // Ends owning it: the system abandons the mutex.
    }).join();
    const Handle hold = second->acquire('D', 0);
    EXPECT_TRUE(valid(hold));
    second->release(hold);
}

HANDLE WINAPI refused_mutex(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}

TEST_F(TwoHolders, AMutexThatCannotBeHadLetsTheCallerGoOn) {
    api.CreateMutexA = refused_mutex;
    const Handle hold = second->acquire('E', 0);
    EXPECT_TRUE(valid(hold));
    second->release(hold);
}

// The holder program beside the tests: it takes the mutex of a key, signals the event,
// and sleeps until it is ended.
struct Holder {
    PROCESS_INFORMATION process{};
    ~Holder() {
        if (process.hProcess == nullptr) return;
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, 10000);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
};

TEST_F(TwoHolders, AnotherProcessHoldsTheDeviceUntilItDies) {
    const std::string event_name = "Local\\wqx-test-holder-" + std::to_string(::GetCurrentProcessId());
    const HANDLE held = ::CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
    ASSERT_NE(held, nullptr);
    std::string command = "device_lock_holder.exe " + key_of(api, 'E') + " " + event_name;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    Holder holder;
    ASSERT_TRUE(::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &holder.process));
    ASSERT_EQ(::WaitForSingleObject(held, 60000), WAIT_OBJECT_0) << "the holder took the device";
    EXPECT_FALSE(valid(second->acquire('D', 50)));
    ::TerminateProcess(holder.process.hProcess, 1);
    ASSERT_EQ(::WaitForSingleObject(holder.process.hProcess, 10000), WAIT_OBJECT_0);
    const Handle hold = second->acquire('D', 0);
    EXPECT_TRUE(valid(hold)) << "a dead process holds nothing";
    second->release(hold);
    ::CloseHandle(held);
}

}  // namespace
}  // namespace wqx::host::windows_host
