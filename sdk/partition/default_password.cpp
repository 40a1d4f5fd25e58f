/*
 * Chooses the default password from three sources in turn: the host setting, the settings file,
 * then the built-in value. Each candidate passes the same check of length and characters, and one
 * that fails it counts as absent, so the next source is tried.
 */
#include "partition/default_password.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "host/host.h"
#include "security/wpro_block.h"

namespace wqx::partition {

namespace {

// A longer line arrives from fgets in pieces of up to 255 characters, and each piece counts as a
// line.
constexpr std::size_t kLineMax = 256;
// A settings file is a few lines; reading stops after this many, so a file that never
// ends (a device, a pipe) cannot hold up the mode change.
constexpr int kLinesRead = 1024;

std::optional<DefaultPassword> From(std::string_view text) {
    if (!IsValidDefaultPassword(text)) return std::nullopt;
    DefaultPassword p{};
    std::copy(text.begin(), text.end(), p.begin());
    return p;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The value of "default_password=" in the settings file; lines starting with '#' or ';'
// are comments.
std::optional<DefaultPassword> FromSettingsFile() {
    std::FILE* file = host::current().files().open(kSettingsFile, "rb");
    if (file == nullptr) return std::nullopt;
    std::optional<DefaultPassword> found;
    std::array<char, kLineMax> line{};
    // Stops at the first valid password; an entry with an invalid value leaves the search running.
    for (int n = 0; !found && n < kLinesRead && std::fgets(line.data(), static_cast<int>(line.size()), file) != nullptr;
         ++n) {
        const std::string_view text = Trimmed(line.data());
        const std::size_t eq = text.find('=');
        if (text.empty() || text.front() == '#' || text.front() == ';' || eq == std::string_view::npos) continue;
        // The split is at the first '=', so the password itself may contain that character.
        if (Trimmed(text.substr(0, eq)) == kDefaultPasswordKey) found = From(Trimmed(text.substr(eq + 1)));
    }
    // The buffer may still hold the password text; the result has its own copy by now.
    security::WipeBytes(std::span(reinterpret_cast<std::uint8_t*>(line.data()), line.size()));
    std::fclose(file);
    return found;
}

}  // namespace

bool IsValidDefaultPassword(std::string_view text) {
    // Spaces, control characters and bytes from 0x7F up fail, whether char is signed or not.
    return text.size() == kDefaultPasswordLength &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

DefaultPassword LoadDefaultPassword() {
    std::string setting;
    const bool set = host::current().settings().value(kDefaultPasswordVariable, setting);
    const auto from_setting = set ? From(setting) : std::nullopt;
    security::WipeBytes(std::span(reinterpret_cast<std::uint8_t*>(setting.data()), setting.size()));
    if (from_setting) return *from_setting;
    if (auto p = FromSettingsFile()) return *p;
    // Dereferenced unchecked, so the built-in password must itself pass IsValidDefaultPassword.
    return *From(kFactoryDefaultPassword);
}

}  // namespace wqx::partition
