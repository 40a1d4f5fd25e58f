// The bench's bookkeeping per command: READ(10) and WRITE(10) through the simulated
// host's volumes into a controller on a bench in a temporary folder, and 64 KiB through
// the library's public ReadSectors / WriteSectors on the same bench, each beside the
// bare pread and pwrite of the same bytes of the device's own image file, all in this
// process. What the bench adds per command is the difference of the two.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "access/access_state.h"
#include "access/disk_frame.h"
#include "paired.h"
#include "sim/machine/sim_machine.h"
#include "wqx/partition.h"

namespace wqx::sim {
namespace {

// Both transfer sizes divide this span evenly: 131072 sectors hold 131072 transfers of 512 bytes
// or 1024 of 64 KiB. The position therefore wraps exactly to 0 and no transfer straddles the end.
constexpr std::uint32_t kSpanSectors = 64 * 2048;  // the commands cycle over 64 MiB
constexpr int kCommands = 20000;                   // per timed run

class Rig {
public:
    Rig() : dir_(std::filesystem::temp_directory_path() / ("wqx-perf-io-" + std::to_string(::getpid()))) {
        host_ = std::make_unique<SimMachine>(Bench::init(dir_), ClockMode::Virtual);
        host_->bench().add({});
        volume_ = host_->volumes().open('D');
        image_ = ::open((dir_ / "devices" / "1" / "media.img").c_str(), O_RDWR | O_CLOEXEC);
        host::install(host_.get());
        access::reset();
        frame_ = std::make_unique<access::DiskFrame>('D', 1);
    }
    ~Rig() {
        frame_.reset();
        host::install(nullptr);
        ::close(image_);
        host_->volumes().close(volume_);
        host_.reset();
        std::filesystem::remove_all(dir_);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Builds the 10-byte command with big-endian fields: the address in bytes 2 to 5, the sector
    // count in bytes 7 and 8. A 64 KiB buffer is 128 sectors, giving 0x00 and 0x80. The buffer
    // must be a whole number of sectors, and at most 65535 of them fit the count.
    bool command(std::uint8_t op, std::uint32_t lba, std::vector<std::uint8_t>& data) {
        host::PassThrough r;
        const auto sectors = static_cast<std::uint32_t>(data.size() / 512);
        r.cdb[0] = op;
        r.cdb[2] = static_cast<std::uint8_t>(lba >> 24);
        r.cdb[3] = static_cast<std::uint8_t>(lba >> 16);
        r.cdb[4] = static_cast<std::uint8_t>(lba >> 8);
        r.cdb[5] = static_cast<std::uint8_t>(lba);
        r.cdb[7] = static_cast<std::uint8_t>(sectors >> 8);
        r.cdb[8] = static_cast<std::uint8_t>(sectors);
        // Any opcode other than 0x28 is sent as a write, so callers pass only 0x28 or 0x2A.
        r.direction = op == 0x28 ? host::DataDirection::In : host::DataDirection::Out;
        r.buffer = data.data();
        r.length = static_cast<std::uint32_t>(data.size());
        r.timeout_seconds = op == 0x28 ? 5 : 300;
        return host_->volumes().send(volume_, r);
    }

    // A short transfer counts as a failure, as does an error. The address is widened before the
    // multiplication, so the byte offset is not computed in 32 bits.
    bool bare(std::uint8_t op, std::uint32_t lba, std::vector<std::uint8_t>& data) {
        const auto at = static_cast<off_t>(lba) * 512;
        const ssize_t n =
            op == 0x28 ? ::pread(image_, data.data(), data.size(), at) : ::pwrite(image_, data.data(), data.size(), at);
        return n == static_cast<ssize_t>(data.size());
    }

    // The public entry points on an open record: what a program on the library pays.
    bool api(std::uint8_t op, std::uint32_t lba, std::vector<std::uint8_t>& data) {
        const auto sectors = static_cast<std::uint32_t>(data.size() / 512);
        DiskInfo* record = &frame_->record();
        return frame_->opened() && (op == 0x28 ? ReadSectors(record, lba, sectors, data.data())
                                               : WriteSectors(record, lba, sectors, data.data())) != 0;
    }

    void clear_trace() { host_->bench().controller(1).clear_trace(); }

private:
    std::filesystem::path dir_;
    std::unique_ptr<SimMachine> host_;
    host::Handle volume_ = host::kInvalidHandle;
    int image_ = -1;
    std::unique_ptr<access::DiskFrame> frame_;  // the record the public entry points use, open and locked
};

using Transfer = bool (Rig::*)(std::uint8_t op, std::uint32_t lba, std::vector<std::uint8_t>& data);

// kCommands transfers over the span; the trace they left is cleared outside the time.
double run(Rig& rig, std::uint8_t op, std::vector<std::uint8_t>& data, Transfer transfer) {
    const auto step = static_cast<std::uint32_t>(data.size() / 512);
    const double t = perf::timed([&] {
        std::uint32_t lba = 0;
        for (int i = 0; i < kCommands; ++i) {
            if (!(rig.*transfer)(op, lba, data)) return false;
            lba = (lba + step) % kSpanSectors;
        }
        return true;
    });
    rig.clear_trace();
    return t;
}

}  // namespace
}  // namespace wqx::sim

int main(int argc, char** argv) {
    using namespace wqx::sim;
    const int rounds = wqx::perf::rounds_from(argc, argv, 5);
    Rig rig;
    std::printf("%d commands per run; per command = run / %d\n", kCommands, kCommands);
    for (const std::size_t bytes : {std::size_t{512}, std::size_t{64} << 10}) {
        std::vector<std::uint8_t> data(bytes, 0x5A);
        // The reads find written sectors, not holes.
        for (std::uint32_t lba = 0; lba < kSpanSectors; lba += static_cast<std::uint32_t>(bytes / 512))
            rig.bare(0x2A, lba, data);
        for (const std::uint8_t op : {std::uint8_t{0x28}, std::uint8_t{0x2A}}) {
            const std::string what =
                std::string(op == 0x28 ? "READ(10) " : "WRITE(10) ") + std::to_string(bytes) + " B";
            const wqx::perf::Side ours{"bench command", [&] { return run(rig, op, data, &Rig::command); }};
            const wqx::perf::Side peer{op == 0x28 ? "bare pread" : "bare pwrite",
                                       [&] { return run(rig, op, data, &Rig::bare); }};
            const auto m = wqx::perf::compare(what + " x" + std::to_string(kCommands), ours, peer, rounds);
            if (!m.ok) return 1;
            std::printf("    bench bookkeeping per command: %.2f us\n", (m.ours - m.peer) * 1e6 / kCommands);
            if (bytes < (std::size_t{64} << 10)) continue;
            const wqx::perf::Side api{op == 0x28 ? "ReadSectors" : "WriteSectors",
                                      [&] { return run(rig, op, data, &Rig::api); }};
            const wqx::perf::Goal goal{"per command, 64 KiB " + std::string(op == 0x28 ? "read" : "write") +
                                           " through the public API: at most 1.3x a bare " +
                                           (op == 0x28 ? "pread" : "pwrite"),
                                       1.3};
            const auto p =
                wqx::perf::compare(what + " public API x" + std::to_string(kCommands), api, peer, rounds, goal);
            if (!p.ok) return 1;
            std::printf("    library and bench per command: %.2f us\n", (p.ours - p.peer) * 1e6 / kCommands);
        }
    }
    return 0;
}
