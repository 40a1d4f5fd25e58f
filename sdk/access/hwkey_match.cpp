#include "access/hwkey_match.h"

#include <string>

#include "access/diagnostics.h"
#include "host/host.h"

namespace wqx::access {

namespace {

constexpr std::string_view kControllerTag = "WQXMB";
constexpr std::string_view kScsiBus = "SCSI";
constexpr std::string_view kMeCdrom = "USBSTOR&CDROM";
constexpr std::string_view kMeDisk = "USBSTOR&DISK";
constexpr std::size_t kMeTraceHead = 4;
constexpr std::size_t kMeTraceTail = 12;
constexpr std::size_t kMeTraceGap = 20;
// A key ends in "&<LUN>"; the units of one device differ only there.
constexpr std::size_t kUnitSuffix = 2;

// The text after the second backslash ("<bus>\<device>\<instance>"); none without one.
std::optional<std::string_view> InstanceText(std::string_view key) {
    const std::size_t first = key.find('\\');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = key.find('\\', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    return key.substr(second + 1);
}

bool MeKeyMatches(std::string_view key, std::string_view instance) {
    const bool matches = key.starts_with(kScsiBus) && (instance.starts_with(kMeCdrom) || instance.starts_with(kMeDisk));
    if (matches) {
        Debug("***FindIt***");
    } else {
        Debug(std::string(key.substr(0, kMeTraceHead)) + std::string(kMeTraceGap, ' ') +
              std::string(instance.substr(0, kMeTraceTail)));
    }
    return matches;
}

}  // namespace

int IsWindowsMe() {
    const host::OsVersion v = host::current().system().os_version();
    return v.major == 4 && v.minor == 90 ? 1 : 0;
}

bool HardwareKeyMatches(std::string_view key, bool windows_me) {
    const std::string_view instance = InstanceText(key).value_or(std::string_view{});
    if (windows_me) return MeKeyMatches(key, instance);
    return instance.starts_with(kControllerTag);
}

std::optional<KeySplit> FindKeySplit(std::string_view key) {
    std::size_t last = 0;
    for (std::size_t i = key.size(); i-- > 1;) {
        if (key[i] == '&') {
            last = i;
            break;
        }
    }
    // No '&', or none with room for an earlier one at 1 or later and a character between.
    if (last < 3) return std::nullopt;
    for (std::size_t j = last - 1; j-- > 1;) {
        if (key[j] == '&') return KeySplit{j, last - j - 1};
    }
    return std::nullopt;
}

bool SameDeviceKey(std::string_view key, std::string_view first_key, bool windows_me) {
    if (!windows_me) {
        const std::size_t n = key.size() > kUnitSuffix ? key.size() - kUnitSuffix : 0;
        return key.substr(0, n) == first_key.substr(0, n);
    }
    // A key without two separated '&' has no instance text to compare: it is a device
    // of its own.
    const auto split = FindKeySplit(key);
    const auto first = FindKeySplit(first_key);
    if (!split || !first) return false;
    return key.substr(split->at, first->length) == first_key.substr(first->at, first->length);
}

}  // namespace wqx::access
