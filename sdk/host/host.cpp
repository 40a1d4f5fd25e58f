#include "host/host.h"

#include <atomic>

#include "host/linux/native_host.h"

namespace wqx::host {

namespace {
std::atomic<Host*> installed{nullptr};

Host& native() {
    static NativeHost host;
    return host;
}
}  // namespace

Host& current() {
    Host* h = installed.load(std::memory_order_acquire);
    return h ? *h : native();
}

void install(Host* host) { installed.store(host, std::memory_order_release); }

}  // namespace wqx::host
