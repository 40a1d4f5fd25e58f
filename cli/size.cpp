/*
 * Converts between size text and 512-byte sector counts through one unit table. parse_size() reads
 * the digits, looks the rest up with unit_sectors() and multiplies; format_size() walks the same
 * table for a unit that divides evenly, so its output parses back to the same count.
 */
#include "size.h"

#include <array>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>

#include "errors.h"

namespace wqx::cli {

namespace {

struct Unit {
    char letter;            // as format_size() writes it; read in either case
    std::uint64_t sectors;  // sectors per unit
};

// Largest first, so format_size() picks the shortest text.
constexpr std::array kUnits{Unit{'T', 2048ull << 20}, Unit{'G', 2048ull << 10}, Unit{'M', 2048}, Unit{'K', 2}};

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// "K", "KB", "KiB" (any case), or "s" for sectors.
std::optional<std::uint64_t> unit_sectors(std::string_view suffix) {
    if (suffix.empty()) return std::nullopt;
    // Sectors take the bare letter; "sb" falls through and matches no unit.
    if (suffix.size() == 1 && lower(suffix[0]) == 's') return 1;
    const std::string_view tail = suffix.substr(1);
    if (!tail.empty() && !(tail.size() == 1 && lower(tail[0]) == 'b') &&
        !(tail.size() == 2 && lower(tail[0]) == 'i' && lower(tail[1]) == 'b')) {
        return std::nullopt;
    }
    for (const Unit& unit : kUnits) {
        if (lower(suffix[0]) == lower(unit.letter)) return unit.sectors;
    }
    return std::nullopt;
}

[[noreturn]] void bad_size(std::string_view text, const std::string& why) {
    throw usage_error("bad size \"" + std::string(text) + "\": " + why);
}

}  // namespace

std::uint64_t parse_size(std::string_view text, PlainUnit plain) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // No digits were read, as for "-5". An overflowing number still moves end past its digits, so
    // it gets its own message next.
    if (end == text.data()) bad_size(text, "expected a number with an optional unit (2048s, 512K, 64M, 4G)");
    if (error == std::errc::result_out_of_range) bad_size(text, "too large");

    const std::string_view suffix = text.substr(static_cast<std::size_t>(end - text.data()));
    // The digits stop at the point: "1.5G" gives 1 and leaves ".5G".
    if (suffix.starts_with('.') || suffix.starts_with(',')) bad_size(text, "whole numbers only (1536M, not 1.5G)");
    std::uint64_t per_unit = plain == PlainUnit::Megabytes ? 2048 : 1;
    if (!suffix.empty()) {
        const auto known = unit_sectors(suffix);
        if (!known) bad_size(text, "unknown unit \"" + std::string(suffix) + "\" (use s, K, M, G or T)");
        per_unit = *known;
    }
    // Checked by division, before the product can wrap. With T, 2^31 sectors per unit, the largest
    // number taken is 8589934591.
    if (number > std::numeric_limits<std::uint64_t>::max() / per_unit) bad_size(text, "too large");
    return number * per_unit;
}

std::string format_size(std::uint64_t sectors) {
    for (const Unit& unit : kUnits) {
        // Zero is divisible by any unit and would print as "0T"; it goes out as "0s" instead.
        // 3145728 sectors are not a whole number of G, so they become "1536M".
        if (sectors != 0 && sectors % unit.sectors == 0) return std::to_string(sectors / unit.sectors) + unit.letter;
    }
    return std::to_string(sectors) + "s";
}

}  // namespace wqx::cli
