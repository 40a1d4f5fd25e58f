#include "host/linux/system_libraries.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace wqx::host::linux_host {

namespace {

// One entry of a table (a function pointer, filled byte for byte from what dlsym gives)
// and the name it is found under.
struct Slot {
    const char* name;
    void* entry;
};
static_assert(sizeof(UdevCalls::udev_new) == sizeof(void*));

#define WQX_SLOT(name) Slot{#name, &calls.name},

std::vector<Slot> udev_slots(UdevCalls& calls) { return {WQX_UDEV_CALLS(WQX_SLOT)}; }
std::vector<Slot> blkid_slots(BlkidCalls& calls) { return {WQX_BLKID_CALLS(WQX_SLOT)}; }
std::vector<Slot> sd_bus_slots(SdBusCalls& calls) { return {WQX_SD_BUS_CALLS(WQX_SLOT)}; }

#undef WQX_SLOT

void without_udev(UdevCalls& calls) {
    calls.udev_new = []() -> udev* { return nullptr; };
}
void without_blkid(BlkidCalls& calls) {
    calls.blkid_new_probe = []() -> blkid_probe { return nullptr; };
}
void without_sd_bus(SdBusCalls& calls) {
    calls.sd_bus_open_system = [](sd_bus**) -> int { return -ENOSYS; };
}

// Every slot from `soname`, or false: a library that lacks one counts as absent. A
// library that has them all stays loaded for the program's life.
bool resolve_all(const char* soname, const std::vector<Slot>& slots) {
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    for (const Slot& slot : slots) {
        void* symbol = ::dlsym(handle, slot.name);
        if (symbol == nullptr) {
            ::dlclose(handle);
            return false;
        }
        std::memcpy(slot.entry, &symbol, sizeof symbol);
    }
    return true;
}

template <class Table>
Table loaded(const char* soname, std::vector<Slot> (*slots)(Table&), void (*absent)(Table&)) {
    Table calls;
    if (!resolve_all(soname, slots(calls))) {
        calls = Table{};
        absent(calls);
    }
    return calls;
}

}  // namespace

const UdevCalls& udev_calls() {
    static const UdevCalls calls = loaded<UdevCalls>("libudev.so.1", udev_slots, without_udev);
    return calls;
}

const BlkidCalls& blkid_calls() {
    static const BlkidCalls calls = loaded<BlkidCalls>("libblkid.so.1", blkid_slots, without_blkid);
    return calls;
}

const SdBusCalls& sd_bus_calls() {
    static const SdBusCalls calls = loaded<SdBusCalls>("libsystemd.so.0", sd_bus_slots, without_sd_bus);
    return calls;
}

}  // namespace wqx::host::linux_host
