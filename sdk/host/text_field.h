// Copying text into the fixed character fields of the public structures.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace wqx::host {

// `text` and its terminating zero into `field`; false (nothing copied) when it does not fit.
template <std::size_t N>
bool put_text(char (&field)[N], const std::string& text) {
    if (text.size() >= N) return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace wqx::host
