// The library's diagnostic channels: the debugger output and the two trace hooks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wqx::access {

void Debug(std::string_view text);
// printf-style text for the debugger output.
[[gnu::format(printf, 1, 2)]] void DebugF(const char* format, ...);
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

void TraceText(std::string_view text, std::int64_t value = 0);
void TraceValue(std::int64_t value, std::string_view label, int flag = 0);

}  // namespace wqx::access
