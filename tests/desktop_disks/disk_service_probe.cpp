// Drives the disk service client from the command line, for the tests against a mock
// service: `probe unmount NODE` or `probe power-off NODE`. Prints "no service" (exit 3)
// when there is none to talk to, "done" (exit 0), or the refusal (exit 1).
#include <cstdio>
#include <string>

#include "host/linux/disk_service.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s unmount|power-off NODE\n", argv[0]);
        return 2;
    }
    const auto service = wqx::host::linux_host::connect_disk_service();
    if (!service) {
        std::puts("no service");
        return 3;
    }
    const std::string action = argv[1];
    const std::string why = action == "unmount" ? service->unmount(argv[2]) : service->power_off(argv[2]);
    std::puts(why.empty() ? "done" : why.c_str());
    return why.empty() ? 0 : 1;
}
