#include "apply/serial_pattern.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "wqx/identity.h"

namespace wqx::cli::apply {

namespace {

constexpr std::size_t kSerialMax = WQX_SERIAL_TEXT_MAX;
constexpr std::size_t kDateDigits = 8;
constexpr std::size_t kWidthMax = 20;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string SerialPattern::parse(std::string_view pattern, std::vector<Piece>& pieces) {
    std::size_t seqs = 0;
    for (std::size_t at = 0; at < pattern.size();) {
        const char c = pattern[at];
        if (c == '}') return "a '}' without its '{'";
        if (c != '{') {
            if (c < 0x21 || c > 0x7E) return "only printable ASCII without spaces";
            if (pieces.empty() || pieces.back().kind != Kind::Text) pieces.push_back({Kind::Text, {}, 0});
            pieces.back().text.push_back(c);
            ++at;
            continue;
        }
        const std::size_t end = pattern.find('}', at);
        if (end == std::string_view::npos) return "a '{' without its '}'";
        const std::string_view field = pattern.substr(at + 1, end - at - 1);
        at = end + 1;
        if (field == "date") {
            pieces.push_back({Kind::Date, {}, kDateDigits});
            continue;
        }
        std::size_t width = 1;
        if (field.starts_with("seq:")) {
            const std::string_view digits = field.substr(4);
            if (digits.empty() || digits.size() > 2 || !std::all_of(digits.begin(), digits.end(), is_digit))
                return "{seq:N} takes a width of 1 to 20 digits";
            width = std::stoul(std::string(digits));
            if (width == 0 || width > kWidthMax) return "{seq:N} takes a width of 1 to 20 digits";
        } else if (field != "seq") {
            return "unknown field {" + std::string(field) + "}: {date}, {seq} and {seq:0N} are known";
        }
        pieces.push_back({Kind::Seq, {}, width});
        ++seqs;
    }
    if (seqs != 1) return "expected exactly one {seq} field";
    for (std::size_t i = 1; i < pieces.size(); ++i)
        if (pieces[i].kind != Kind::Text && pieces[i - 1].kind != Kind::Text)
            return "two fields need text between them";
    std::size_t shortest = 0;
    for (const Piece& p : pieces) shortest += p.kind == Kind::Text ? p.text.size() : p.width;
    if (shortest > kSerialMax) return "its serials are longer than 30 characters";
    return {};
}

std::string SerialPattern::check(std::string_view pattern) {
    std::vector<Piece> pieces;
    return parse(pattern, pieces);
}

SerialPattern::SerialPattern(std::string_view pattern) { parse(pattern, pieces_); }

std::string SerialPattern::expand(std::string_view date, std::uint64_t seq) const {
    std::string serial;
    for (const Piece& p : pieces_) {
        if (p.kind == Kind::Text) serial += p.text;
        if (p.kind == Kind::Date) serial += date;
        if (p.kind != Kind::Seq) continue;
        const std::string digits = std::to_string(seq);
        serial.append(digits.size() < p.width ? p.width - digits.size() : 0, '0');
        serial += digits;
    }
    return serial.size() <= kSerialMax ? serial : std::string();
}

// Fields are separated by text, so each field runs to the next text's first match.
bool SerialPattern::matches_from(std::string_view serial, std::size_t piece) const {
    if (piece == pieces_.size()) return serial.empty();
    const Piece& p = pieces_[piece];
    if (p.kind == Kind::Text) return serial.starts_with(p.text) && matches_from(serial.substr(p.text.size()), piece + 1);
    std::size_t digits = 0;
    while (digits < serial.size() && is_digit(serial[digits])) ++digits;
    for (std::size_t n = p.width; n <= digits; ++n) {
        if (p.kind == Kind::Date && n != kDateDigits) continue;
        if (matches_from(serial.substr(n), piece + 1)) return true;
    }
    return false;
}

bool SerialPattern::matches(std::string_view serial) const { return matches_from(serial, 0); }

std::string today_text() {
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    const std::chrono::year_month_day ymd{days};
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return text;
}

}  // namespace wqx::cli::apply
