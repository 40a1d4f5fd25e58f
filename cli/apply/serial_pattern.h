// A serial number pattern: printable text with `{date}` (the day, YYYYMMDD) and one
// `{seq}` or `{seq:0N}` (the running counter, at least N digits, zero-padded). The
// serials it gives fit the device's 30 characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wqx::cli::apply {

class SerialPattern {
public:
    // Why `pattern` is no pattern; empty when it is one.
    static std::string check(std::string_view pattern);
    // `pattern` must have passed check().
    explicit SerialPattern(std::string_view pattern);

    // The serial for counter value `seq` on `date` (YYYYMMDD); empty when it would be
    // longer than the device holds.
    std::string expand(std::string_view date, std::uint64_t seq) const;
    // Whether `serial` is one this pattern gives, for any day and counter value.
    bool matches(std::string_view serial) const;

private:
    enum class Kind { Text, Date, Seq };
    struct Piece {
        Kind kind;
        std::string text;    // Kind::Text
        std::size_t width;   // Kind::Seq: the least number of digits
    };
    static std::string parse(std::string_view pattern, std::vector<Piece>& pieces);
    bool matches_from(std::string_view serial, std::size_t piece) const;

    std::vector<Piece> pieces_;
};

// Today's date in the form {date} takes, in UTC.
std::string today_text();

}  // namespace wqx::cli::apply
