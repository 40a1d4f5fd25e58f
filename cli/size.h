// Sizes on the command line, counted in 512-byte sectors.
//
//   2048s        sectors
//   512K, 64M    bytes with a binary unit (K, M, G, T; "KiB" and "KB" are read alike)
//   100          a plain number, in the unit the command's field uses
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wqx::cli {

inline constexpr std::uint64_t kSectorBytes = 512;

// What a number without a unit counts.
enum class PlainUnit { Megabytes, Sectors };

// Sectors that `text` names. A CliError (usage) saying what is wrong otherwise.
std::uint64_t parse_size(std::string_view text, PlainUnit plain);

// The shortest text parse_size() reads back as `sectors`: "4G", "512K", "2049s".
std::string format_size(std::uint64_t sectors);

}  // namespace wqx::cli
