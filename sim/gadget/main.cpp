// wqx-gadget: serves one device of a bench as a USB mass-storage function on
// FunctionFS, so a real kernel's usb-storage, SCSI and sg drivers talk to the emulated
// controller exactly as to a device on a cable.
//
//   wqx-gadget --bench DIR --device ID --ffs DIR --gadget DIR --udc NAME [--log FILE]
//
// Signals: SIGHUP re-plugs the device (cable out, power cycle, cable in); SIGUSR1
// pulls the cable for good: a transfer it cut short can leave the endpoints where this
// program does not take them up again, so the cable goes back in with a new program on
// the device, as the guest test does (no SIGHUP after a SIGUSR1). A login or logout that
// changes what a unit shows re-enumerates the device once the link is idle.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "sim/gadget/bot.h"
#include "sim/gadget/ffs.h"
#include "sim/gadget/link.h"
#include "sim/machine/bench.h"

namespace {

struct Options {
    std::string bench, ffs, gadget, udc, log;
    std::uint32_t device = 0;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--bench")
            o.bench = value;
        else if (key == "--device")
            o.device = static_cast<std::uint32_t>(std::stoul(value));
        else if (key == "--ffs")
            o.ffs = value;
        else if (key == "--gadget")
            o.gadget = value;
        else if (key == "--udc")
            o.udc = value;
        else if (key == "--log")
            o.log = value;
        else
            return false;
    }
    return !o.bench.empty() && !o.ffs.empty() && !o.gadget.empty() && !o.udc.empty();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace wqx::sim;
    gadget::block_plug_signals();
    Options options;
    try {
        if (!parse(argc, argv, options)) {
            std::cerr << "usage: wqx-gadget --bench DIR --device ID --ffs DIR --gadget DIR --udc NAME [--log FILE]\n";
            return 2;
        }
        Bench bench = Bench::open(options.bench);
        PersistentDevice& device = bench.controller(options.device);
        gadget::FunctionFs ffs(options.ffs);
        gadget::Link link(device, ffs, options.gadget, options.udc, options.log);
        link.serve();
    } catch (const std::exception& e) {
        std::cerr << "wqx-gadget: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
