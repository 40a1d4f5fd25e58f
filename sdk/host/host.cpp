#include "host/host.h"

#include <atomic>
#include <mutex>

#include "host/device_holds.h"
#if defined(_WIN32)
#include "host/windows/native_host.h"
#else
#include "host/linux/native_host.h"
#endif

namespace wqx::host {

namespace {
std::atomic<Host*> installed{nullptr};
std::atomic<DefaultHostChooser> chooser{nullptr};
std::once_flag default_chosen;
std::atomic<Messages*> window_system{nullptr};

void take_window_system(Host* h) {
    if (Messages* m = window_system.load(std::memory_order_acquire); h && m) h->set_messages(m);
}

Host& native() {
    static NativeHost host;
    return host;
}

void choose_default() {
    std::call_once(default_chosen, [] {
        const DefaultHostChooser choose = chooser.load(std::memory_order_acquire);
        if (Host* h = choose ? choose() : nullptr) {
            // Comes before the store, so a thread that loads the pointer finds the messages facet
            // already set.
            take_window_system(h);
            installed.store(h, std::memory_order_release);
        }
    });
}
}  // namespace

Host& current() {
    Host* h = installed.load(std::memory_order_acquire);
    if (!h) {
        choose_default();
        h = installed.load(std::memory_order_acquire);
    }
    return h ? *h : native();
}

void install(Host* host) {
    // Uses up the flag without choosing, so a later current() cannot run the chooser and replace
    // this host, even when it is null.
    std::call_once(default_chosen, [] {});
    take_window_system(host);
    installed.store(host, std::memory_order_release);
}

void set_window_messages(Messages* messages) {
    window_system.store(messages, std::memory_order_release);
    current().set_messages(messages);
}

DeviceLocks& Host::device_locks() {
    static DeviceHolds none([](char) { return std::string(); },
                            [](const std::string&) { return std::unique_ptr<HeldLock>(); });
    return none;
}

void set_default_host_chooser(DefaultHostChooser choose) { chooser.store(choose, std::memory_order_release); }

}  // namespace wqx::host
