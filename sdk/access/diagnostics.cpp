/*
 * Formats printf-style text and hands text and trace values to the diagnostics of the current
 * host. DebugF and Format share vformat; the host is looked up on each call, so output follows a
 * newly installed one.
 */
#include "access/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "host/host.h"

namespace wqx::access {

namespace {

std::string vformat(const char* format, std::va_list args) {
    std::va_list copy;
    // The measuring pass consumes its argument list, so it works on a copy and leaves args for the
    // second pass.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0) return {};
    // One byte more for the terminator: "abc" needs 4, and the returned string holds 3.
    std::vector<char> text(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    return std::string(text.data(), static_cast<std::size_t>(size));
}

}  // namespace

void Debug(std::string_view text) { host::current().diagnostics().debug_output(text); }

void DebugF(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    Debug(text);
}

std::string Format(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

void TraceText(std::string_view text, std::int64_t value) { host::current().diagnostics().trace_text(text, value); }

void TraceValue(std::int64_t value, std::string_view label, int flag) {
    host::current().diagnostics().trace_value(value, label, flag);
}

}  // namespace wqx::access
