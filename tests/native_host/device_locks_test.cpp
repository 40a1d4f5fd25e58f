// The holds a process keeps on its devices: one lock between processes per device,
// shared by the process's threads, a bounded wait, and the lock files' names on Linux.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "host/device_holds.h"
#include "host/linux/native_device_locks.h"

namespace wqx::host {
namespace {

// A lock between processes that the test holds "in another process" while `busy` is set.
struct FakeLocks {
    std::atomic<bool> busy{false};
    std::atomic<int> taken{0}, held{0};

    struct Held final : HeldLock {
        explicit Held(FakeLocks& l) : locks(l) { ++locks.held; }
        ~Held() override { --locks.held; }
        FakeLocks& locks;
    };

    DeviceHolds holds() {
        return DeviceHolds([](char letter) { return letter == 'Q' ? std::string() : std::string("device-") + letter; },
                           [this](const std::string&) -> std::unique_ptr<HeldLock> {
                               if (busy) return nullptr;
                               ++taken;
                               return std::make_unique<Held>(*this);
                           });
    }
};

constexpr bool valid(Handle h) { return h != 0 && h != kInvalidHandle; }

TEST(DeviceHolds, TheProcessTakesOneLockPerDeviceAndGivesItBackWithTheLastHold) {
    FakeLocks locks;
    DeviceHolds holds = locks.holds();
    const Handle first = holds.acquire('D', 0);
    const Handle second = holds.acquire('D', 0);
    ASSERT_TRUE(valid(first) && valid(second));
    EXPECT_EQ(locks.taken, 1);
    holds.release(first);
    EXPECT_EQ(locks.held, 1);
    holds.release(second);
    EXPECT_EQ(locks.held, 0);
    holds.release(second);  // a hold given back twice changes nothing
    EXPECT_EQ(locks.held, 0);
}

TEST(DeviceHolds, AWaitForAnotherProcessIsBoundedAndOtherDevicesDoNotWait) {
    FakeLocks locks;
    DeviceHolds holds = locks.holds();
    locks.busy = true;
    EXPECT_FALSE(valid(holds.acquire('D', 30)));
    EXPECT_TRUE(valid(holds.acquire('Q', 0)));  // no device behind the letter: a hold on nothing
    locks.busy = false;
    const Handle e = holds.acquire('E', 0);
    EXPECT_TRUE(valid(e));
    holds.release(e);
    EXPECT_EQ(locks.held, 0);
}

TEST(NativeDeviceLocks, TheLockFileIsNamedForThePortAndTheSerial) {
    const struct {
        const char* port;
        const char* serial;
        const char* name;
    } cases[] = {
        {"1-1.2", "WQX0001", "1-1.2-WQX0001.lock"},
        {"3-4", "../a b/\xE4", "3-4-.._a_b__.lock"},
        {"1-10", "", "1-10-.lock"},
    };
    for (const auto& c : cases) {
        linux_host::NativeUnit unit;
        unit.usb_port = c.port;
        unit.serial = c.serial;
        EXPECT_EQ(linux_host::device_lock_name(unit), c.name) << c.serial;
    }
}

}  // namespace
}  // namespace wqx::host
