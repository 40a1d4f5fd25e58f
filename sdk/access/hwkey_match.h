// Which hardware keys of the legacy plug-and-play registry belong to the controller,
// and which of them belong to one physical device.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace wqx::access {

// 1 on Windows Me (4.90), whose registry names the units in its own key form.
int IsWindowsMe();

// Whether `key` names a unit of the controller. On Windows Me every key examined leaves
// a line on the debugger output.
bool HardwareKeyMatches(std::string_view key, bool windows_me);

// Where a Windows Me key carries the device's instance text: the '&' that opens the
// second-to-last '&'-separated segment, and that segment's length.
struct KeySplit {
    std::size_t at = 0;
    std::size_t length = 0;
};
std::optional<KeySplit> FindKeySplit(std::string_view key);

// Whether `key` is a further unit of the device whose first unit's key is `first_key`.
bool SameDeviceKey(std::string_view key, std::string_view first_key, bool windows_me);

}  // namespace wqx::access
