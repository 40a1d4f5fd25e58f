// Which texts the front ends may give a device as its serial number or USB strings.
#include <cstring>
#include <string_view>

#include "wqx/identity.h"

namespace {

constexpr char kFirstPrintable = 0x20;
constexpr char kLastPrintable = 0x7E;

std::size_t LongestText(int kind) {
    switch (kind) {
    case WQX_TEXT_SERIAL:
        return WQX_SERIAL_TEXT_MAX;
    case WQX_TEXT_USB_STRING:
        return WQX_USB_STRING_MAX;
    default:
        return 0;
    }
}

}  // namespace

extern "C" int IsStorableDescriptorText(const char* text, int kind) {
    if (text == nullptr) return 0;
    const std::string_view t(text, strnlen(text, WQX_DESCRIPTOR_TEXT_BUFFER));
    if (t.empty() || t.size() > LongestText(kind)) return 0;
    for (const char c : t)
        if (c < kFirstPrintable || c > kLastPrintable) return 0;
    return 1;
}
