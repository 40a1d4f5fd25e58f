// Bulk-Only Transport for mass storage: command wrappers in, status wrappers out, and
// one command run against the emulated controller with the residue and status a
// device reports.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>

#include "sim/controller/firmware.h"

namespace wqx::sim::gadget {

inline constexpr std::size_t kCbwSize = 31;
inline constexpr std::size_t kCswSize = 13;

enum CswStatus : std::uint8_t { kPassed = 0, kFailed = 1, kPhaseError = 2 };

struct Cbw {
    std::uint32_t tag = 0;
    std::uint32_t length = 0;  // bytes of the data phase the host expects
    bool data_in = false;
    std::uint8_t lun = 0;
    std::uint8_t cb_length = 0;
    std::array<std::uint8_t, 16> cb{};
};

// A valid and meaningful CBW: 31 bytes, signature "USBC", a block of 1 to 16 bytes,
// no reserved bits set. nullopt otherwise (the device then stalls until reset recovery).
std::optional<Cbw> parse_cbw(std::span<const std::uint8_t> bytes);

std::array<std::uint8_t, kCswSize> make_csw(std::uint32_t tag, std::uint32_t residue, std::uint8_t status);

struct Reply {
    std::uint8_t status = kPassed;
    std::uint32_t residue = 0;
};

// Runs commands for the LUNs of one device. REQUEST SENSE is answered here from the
// sense of the LUN's last failed command, as the device's transport layer keeps it;
// every other block goes to the controller.
class BotTarget {
public:
    using Controller = std::function<Outcome(const Command&)>;
    explicit BotTarget(Controller controller) : controller_(std::move(controller)) {}

    // `data` is the data phase the host asked for (cbw.length bytes): filled for
    // data-in (the rest of it zeros), read for data-out.
    Reply run(const Cbw& cbw, std::span<std::uint8_t> data);
    // A plug or a bus reset forgets pending sense.
    void reset() { sense_.clear(); }

private:
    Reply request_sense(const Cbw& cbw, std::span<std::uint8_t> data);

    Controller controller_;
    std::map<std::uint8_t, Sense> sense_;
};

}  // namespace wqx::sim::gadget
