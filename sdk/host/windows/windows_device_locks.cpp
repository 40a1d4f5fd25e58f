#include "host/windows/windows_device_locks.h"

#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "host/device_key.h"
#include "host/windows/operator_notice.h"
#include "host/windows/windows_device_identity.h"
#include "host/windows/windows_volumes.h"

namespace wqx::host::windows_host {

namespace {

enum class Attempt { Held, Busy, NoMutex };

// The helper thread of one held mutex: it takes the mutex, says how that went, holds it
// until told, then gives it back. An abandoned mutex (its last owner ended without
// giving it back) is taken as well: a dead holder keeps nobody out.
class HeldMutex final : public HeldLock {
public:
    HeldMutex(const Win32Api& api, std::string name) : api_(api), name_(std::move(name)) {}
    ~HeldMutex() override {
        if (!owner_.joinable()) return;
        release_.set_value();
        owner_.join();
    }
    HeldMutex(const HeldMutex&) = delete;
    HeldMutex& operator=(const HeldMutex&) = delete;

    // The system's error code of an attempt that failed (the helper thread's own).
    DWORD error() const { return error_; }

    Attempt start() {
        std::promise<Attempt> attempt;
        std::future<Attempt> outcome = attempt.get_future();
        try {
            owner_ = std::thread([this, attempt = std::move(attempt)]() mutable { own(attempt); });
        } catch (const std::system_error&) {
            error_ = ERROR_NOT_ENOUGH_MEMORY;  // no thread to hold the mutex on
            return Attempt::NoMutex;
        }
        const Attempt result = outcome.get();
        if (result != Attempt::Held) owner_.join();
        return result;
    }

private:
    void own(std::promise<Attempt>& attempt) {
        const HANDLE mutex = api_.CreateMutexA(nullptr, FALSE, name_.c_str());
        if (mutex == nullptr) {
            error_ = api_.GetLastError();
            return attempt.set_value(Attempt::NoMutex);
        }
        const DWORD waited = api_.WaitForSingleObject(mutex, 0);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            error_ = api_.GetLastError();
            api_.CloseHandle(mutex);
            return attempt.set_value(waited == WAIT_TIMEOUT ? Attempt::Busy : Attempt::NoMutex);
        }
        std::future<void> released = release_.get_future();
        attempt.set_value(Attempt::Held);
        released.wait();
        api_.ReleaseMutex(mutex);
        api_.CloseHandle(mutex);
    }

    const Win32Api& api_;
    std::string name_;
    DWORD error_ = 0;
    std::promise<void> release_;
    std::thread owner_;
};

}  // namespace

std::string device_mutex_name(const std::string& key) { return "Local\\wqx-device-" + key; }

std::unique_ptr<HeldLock> try_device_mutex(const Win32Api& api, const std::string& key) {
    const std::string name = device_mutex_name(key);
    auto held = std::make_unique<HeldMutex>(api, name);
    switch (held->start()) {
    case Attempt::Held:
        return held;
    case Attempt::Busy:
        return nullptr;
    case Attempt::NoMutex:
        break;
    }
    operator_notice("wqx: cannot keep the device lock " + name + ": " + system_error_text(held->error()) +
                    "; other programs on this device are not kept out");
    return std::make_unique<HeldLock>();
}

std::unique_ptr<DeviceLocks> make_windows_device_locks(const Win32Api& api) {
    auto key_of = [&api](char letter) {
        const std::optional<UsbDevice> device = usb_device_of(api, letter);
        return device ? device_key(device->port, device->serial()) : std::string();
    };
    auto try_lock = [&api](const std::string& key) { return try_device_mutex(api, key); };
    return std::make_unique<DeviceHolds>(key_of, try_lock);
}

}  // namespace wqx::host::windows_host
