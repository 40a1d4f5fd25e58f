#include "device_answer.h"

#include <cstdio>
#include <utility>

#include "wqx/access.h"

namespace wqx::cli {

namespace {

std::string hex(unsigned value, int digits) {
    char text[8] = {};
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// "ILLEGAL REQUEST (sense key 0x5)", or "sense key 0x9" for a value without a name; the
// same for statuses and additional sense codes.
std::string named(const char* name, const std::string& code) {
    return *name != '\0' ? std::string(name) + " (" + code + ")" : code;
}

std::string answer_text(const WQX_DEVICE_REFUSAL& r) {
    std::string text = "the device answered " + named(WQXScsiStatusName(r.status), "status " + hex(r.status, 2));
    if (r.sense_key == 0 && r.asc == 0 && r.ascq == 0) return text + ", no sense data";
    return text + ", " + named(WQXSenseKeyName(r.sense_key), "sense key " + hex(r.sense_key, 1)) +
           ", additional sense: " +
           named(WQXAdditionalSenseName(r.asc, r.ascq), "ASC " + hex(r.asc, 2) + ", ASCQ " + hex(r.ascq, 2));
}

}  // namespace

nlohmann::json sense_json(std::uint8_t status, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    return {{"status", status},
            {"status_name", WQXScsiStatusName(status)},
            {"sense_key", key},
            {"sense_key_name", WQXSenseKeyName(key)},
            {"asc", asc},
            {"ascq", ascq},
            {"asc_name", WQXAdditionalSenseName(asc, ascq)}};
}

namespace {

thread_local std::optional<WQX_DEVICE_REFUSAL> handed_refusal;
thread_local char handed_busy = 0;

}  // namespace

void forget_device_answers() {
    WQXTakeDeviceRefusal(nullptr);
    handed_refusal.reset();
    WQXTakeBusyDevice();
    handed_busy = 0;
}

std::optional<WQX_DEVICE_REFUSAL> take_thread_refusal() {
    WQX_DEVICE_REFUSAL r{};
    if (WQXTakeDeviceRefusal(&r) == 0) return std::nullopt;
    return r;
}

void keep_handed_refusal(const WQX_DEVICE_REFUSAL& refusal) { handed_refusal = refusal; }

void keep_handed_busy_device(char letter) { handed_busy = letter; }

char take_busy_device() {
    const char own = WQXTakeBusyDevice();
    const char handed = std::exchange(handed_busy, 0);
    return own != 0 ? own : handed;
}

std::optional<DeviceAnswer> take_device_answer() {
    std::optional<WQX_DEVICE_REFUSAL> r = take_thread_refusal();
    if (!r) r = std::exchange(handed_refusal, std::nullopt);
    if (!r) return std::nullopt;
    return DeviceAnswer{answer_text(*r), sense_json(r->status, r->sense_key, r->asc, r->ascq)};
}

}  // namespace wqx::cli
