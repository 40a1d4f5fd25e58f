// The FunctionFS side of the gadget: the function's descriptors and strings, the
// control requests of the mass-storage class, and the two bulk endpoints.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <thread>

namespace wqx::sim::gadget {

class FunctionFs {
public:
    // Opens ep0 in the mounted FunctionFS folder and writes descriptors and strings;
    // the bulk endpoints appear then, and the gadget may be bound to a controller.
    explicit FunctionFs(const std::filesystem::path& dir);
    ~FunctionFs();
    FunctionFs(const FunctionFs&) = delete;
    FunctionFs& operator=(const FunctionFs&) = delete;

    // Answer to Get Max LUN: the number of units minus one.
    void set_max_lun(std::uint8_t max_lun) { max_lun_ = max_lun; }
    // True once after the host sent a Bulk-Only Mass Storage Reset.
    bool take_reset() { return reset_.exchange(false); }

    // Bulk I/O; false when the link went away (disconnect, reset, unbind).
    bool read_exact(std::span<std::uint8_t> out);
    // One transfer from the host of at most out.size() bytes; -1 on failure.
    long read_some(std::span<std::uint8_t> out);
    bool write_all(std::span<const std::uint8_t> in);
    // Halts both bulk endpoints, as after an invalid CBW.
    void stall();

private:
    void control_loop();

    int ep0_ = -1, in_ = -1, out_ = -1;
    std::atomic<std::uint8_t> max_lun_{0};
    std::atomic<bool> reset_{false};
    std::atomic<bool> stop_{false};
    std::thread control_;
};

}  // namespace wqx::sim::gadget
