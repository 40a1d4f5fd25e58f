// The password the mode change gives the security disk of modes 1, 3 and 4 on the newer
// controllers: four printable ASCII characters, a setting of the installation.
//
// Taken from the host's setting WQX_DEFAULT_PASSWORD (the Settings facet: the
// environment variable on this machine and, unless a test sets its own, on the bench),
// else from the line "default_password=XXXX" of the settings file "C:\wqx_settings.ini"
// (mapped by the host's Files facet), else kFactoryDefaultPassword. A value that is not
// exactly four printable characters is skipped. Never printed, logged or traced.
#pragma once

#include <array>
#include <string_view>

namespace wqx::partition {

inline constexpr std::size_t kDefaultPasswordLength = 4;
inline constexpr char kDefaultPasswordVariable[] = "WQX_DEFAULT_PASSWORD";
inline constexpr char kSettingsFile[] = "C:\\wqx_settings.ini";
inline constexpr char kDefaultPasswordKey[] = "default_password";
inline constexpr char kFactoryDefaultPassword[] = "0000";

using DefaultPassword = std::array<char, kDefaultPasswordLength>;

// True for four printable ASCII characters (blanks excluded, as a typed password has none).
bool IsValidDefaultPassword(std::string_view text);

// The setting as it stands now (read at every call, so a changed file takes effect).
DefaultPassword LoadDefaultPassword();

}  // namespace wqx::partition
