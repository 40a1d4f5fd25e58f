#include "host/device_key.h"

namespace wqx::host {

namespace {

char name_byte(char c) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    return plain ? c : '_';
}

}  // namespace

std::string device_key(std::string_view usb_port, std::string_view serial) {
    std::string key = std::string(usb_port) + "-" + std::string(serial);
    for (char& c : key) c = name_byte(c);
    return key;
}

}  // namespace wqx::host
