// The name of a device's lock between processes, the same in every process and on
// every system: the device's USB port path and its serial number, joined by '-', with
// every byte that is not a letter, a digit, '.' or '-' written as '_' (a file name on
// one system, a kernel object's name on another).
#pragma once

#include <string>
#include <string_view>

namespace wqx::host {

std::string device_key(std::string_view usb_port, std::string_view serial);

}  // namespace wqx::host
