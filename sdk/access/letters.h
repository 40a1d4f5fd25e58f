// Drive letters as the library's callers pass them.
#pragma once

namespace wqx::access {

constexpr char UpperLetter(char letter) {
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

constexpr bool IsDriveLetter(char letter) { return letter >= 'A' && letter <= 'Z'; }

}  // namespace wqx::access
