/*
 * Unpacks command wrappers, runs their commands and works out the status and residue to send back.
 * run() indexes the command block at once, so it relies on parse_cbw() having accepted the
 * wrapper. The sense of a failed command waits per LUN in sense_ until REQUEST SENSE fetches it, a
 * later command replaces or clears it, or a reset comes.
 */
#include "sim/gadget/bot.h"

#include <algorithm>
#include <cstring>

#include "sdk/common/byte_order.h"

namespace wqx::sim::gadget {

namespace {

constexpr std::uint32_t kCbwSignature = 0x43425355;  // "USBC"
constexpr std::uint32_t kCswSignature = 0x53425355;  // "USBS"
constexpr std::uint8_t kRequestSense = 0x03;
constexpr std::size_t kFixedSenseSize = 18;

constexpr auto le32 = common::LoadLe32;
constexpr auto put_le32 = common::StoreLe32;

// The host's data phase and the command's disagree in length: a device reports that
// as a phase error, and the host recovers with a reset.
bool is_length_mismatch(const Sense& s) { return s == sense::kParameterListLength; }

}  // namespace

std::optional<Cbw> parse_cbw(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kCbwSize || le32(bytes.data()) != kCbwSignature) return std::nullopt;
    Cbw c;
    c.tag = le32(bytes.data() + 4);
    c.length = le32(bytes.data() + 8);
    const std::uint8_t flags = bytes[12];
    if ((flags & 0x7F) != 0 || (bytes[13] & 0xF0) != 0 || (bytes[14] & 0xE0) != 0) return std::nullopt;
    c.data_in = (flags & 0x80) != 0;
    c.lun = bytes[13] & 0x0F;
    c.cb_length = bytes[14] & 0x1F;
    // Bounds the copy below to the 16 bytes of cb; the five-bit field could say up to 31.
    if (c.cb_length < 1 || c.cb_length > 16) return std::nullopt;
    std::copy_n(bytes.data() + 15, c.cb_length, c.cb.begin());
    return c;
}

std::array<std::uint8_t, kCswSize> make_csw(std::uint32_t tag, std::uint32_t residue, std::uint8_t status) {
    std::array<std::uint8_t, kCswSize> w{};
    put_le32(w.data(), kCswSignature);
    put_le32(w.data() + 4, tag);
    put_le32(w.data() + 8, residue);
    w[12] = status;
    return w;
}

Reply BotTarget::request_sense(const Cbw& cbw, std::span<std::uint8_t> data) {
    std::array<std::uint8_t, kFixedSenseSize> s{};
    // Copied before the erase below, since reading the sense also clears it.
    const Sense pending = sense_[cbw.lun];
    s[0] = 0x70;
    s[2] = pending.key;
    // The additional length counts the bytes after byte 7: 18 - 8 = 10.
    s[7] = kFixedSenseSize - 8;
    s[12] = pending.asc;
    s[13] = pending.ascq;
    sense_.erase(cbw.lun);
    // The smallest limit wins: an 18-byte phase with an allocation length of 8 gets 8 bytes and a
    // residue of 10.
    const std::size_t n = std::min<std::size_t>({s.size(), data.size(), cbw.cb[4]});
    std::copy_n(s.begin(), n, data.begin());
    return {kPassed, static_cast<std::uint32_t>(data.size() - n)};
}

Reply BotTarget::run(const Cbw& cbw, std::span<std::uint8_t> data) {
    if (cbw.data_in) std::fill(data.begin(), data.end(), std::uint8_t{0});
    if (cbw.cb[0] == kRequestSense && cbw.data_in) return request_sense(cbw, data);

    Command command;
    command.cdb = std::span<const std::uint8_t>(cbw.cb.data(), cbw.cb_length);
    command.lun = cbw.lun;
    command.direction = data.empty() ? Direction::None : cbw.data_in ? Direction::In : Direction::Out;
    command.data = data;
    const Outcome outcome = controller_(command);
    if (outcome.good) {
        sense_.erase(cbw.lun);
        // Capped so that the subtraction cannot wrap: 512 asked and 36 moved leave a residue of
        // 476.
        const std::uint32_t moved = std::min<std::uint32_t>(outcome.transferred, cbw.length);
        // A data-in answer shorter than the host's phase is padded; the residue says so.
        return {kPassed, cbw.length - moved};
    }
    // Stored before the mismatch test, so REQUEST SENSE finds it after either status.
    sense_[cbw.lun] = outcome.sense;
    if (is_length_mismatch(outcome.sense)) return {kPhaseError, cbw.length};
    return {kFailed, cbw.length};
}

}  // namespace wqx::sim::gadget
