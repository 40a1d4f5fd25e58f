// One line of the device trace, as JSON and as a human line.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>

#include "sim/controller/persistent_device.h"
#include "sim/controller/state_json.h"

namespace wqx::sim {
namespace {

using nlohmann::json;

// "KK/AA/QQ" in upper-case hex; written once per command, so without printf.
std::string sense_text(const Sense& s) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // The slash goes before each part but the first, so key 5, ASC 0x24 and ASCQ 0 give
    // "05/24/00".
    for (const std::uint8_t part : {s.key, s.asc, s.ascq}) {
        if (!text.empty()) text += '/';
        text += kDigits[part >> 4];
        text += kDigits[part & 0x0F];
    }
    return text;
}

// Reads back what sense_text() writes. Unless all three parts are found the result is a
// value-initialised Sense, so an empty or damaged text raises no error.
Sense parse_sense(const std::string& text) {
    unsigned k = 0, asc = 0, ascq = 0;
    if (std::sscanf(text.c_str(), "%2X/%2X/%2X", &k, &asc, &ascq) != 3) return {};
    return {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(asc), static_cast<std::uint8_t>(ascq)};
}

// Gives the fallback both for a missing key and for a value of the wrong type, so a damaged trace
// line still yields an entry. The caller cannot tell the two cases apart.
template <typename T>
T get_or(const json& j, const char* key, T fallback) {
    const auto it = j.find(key);
    if (it == j.end()) return fallback;
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        return fallback;
    }
}

// An odd length or a stray character makes from_hex() throw; the field then comes back empty,
// without the bytes before the error.
std::vector<std::uint8_t> hex_or_empty(const json& j, const char* key) {
    try {
        return state::from_hex(get_or<std::string>(j, key, ""));
    } catch (const std::exception&) {
        return {};
    }
}

// A JSON object written key by key, in the order json::dump() gives its keys (sorted),
// into a buffer of the caller's that is made large enough for the line's longest form:
// a trace line is written for every command, so it is built without growing a string
// piece by piece, and a buffer kept from one line to the next is not allocated again.
class LineWriter {
public:
    // `variable`: the longest the line's strings and hex can make it, past the fixed
    // part (its keys, numbers and flags), which kFixedPart bounds.
    LineWriter(std::string& buffer, std::size_t variable) : text_(buffer) {
        if (text_.size() < kFixedPart + variable) text_.resize(kFixedPart + variable);
        at_ = text_.data();
    }

    LineWriter& number(const char* key, std::uint64_t value) {
        open(key);
        at_ = std::to_chars(at_, at_ + 20, value).ptr;
        return *this;
    }
    LineWriter& boolean(const char* key, bool value) {
        open(key);
        put(value ? "true" : "false");
        return *this;
    }
    LineWriter& string(const char* key, std::string_view value) {
        open(key);
        quote(value);
        return *this;
    }
    // Bytes as a string of lower-case hex digits (state::to_hex's form).
    LineWriter& hex(const char* key, std::span<const std::uint8_t> bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        open(key);
        *at_++ = '"';
        for (const std::uint8_t b : bytes) {
            *at_++ = kDigits[b >> 4];
            *at_++ = kDigits[b & 0x0F];
        }
        *at_++ = '"';
        return *this;
    }
    // The line: the start of the buffer, which keeps its size.
    std::string_view done() {
        *at_++ = '}';
        return {text_.data(), static_cast<std::size_t>(at_ - text_.data())};
    }

    // The most a string of `n` bytes takes quoted (every byte escaped as \u00XX), and
    // `n` bytes as hex.
    static std::size_t quoted(std::size_t n) { return 2 + 6 * n; }
    static std::size_t hexed(std::size_t n) { return 2 + 2 * n; }

private:
    // Every key with its quotes, colon and comma, every number at 20 digits and every
    // flag at "false", with room to spare.
    static constexpr std::size_t kFixedPart = 512;

    void put(std::string_view text) {
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    void open(const char* key) {
        const bool first = at_ == text_.data();
        *at_++ = first ? '{' : ',';
        *at_++ = '"';
        put(key);
        *at_++ = '"';
        *at_++ = ':';
    }
    static bool needs_escape(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

    // Runs of plain characters go in whole; only the characters between them are escaped.
    void quote(std::string_view value) {
        static constexpr char kDigits[] = "0123456789abcdef";
        *at_++ = '"';
        for (auto from = value.begin(); from != value.end();) {
            const auto plain_end = std::find_if(from, value.end(), needs_escape);
            put(std::string_view(from, plain_end));
            if (plain_end == value.end()) break;
            const auto c = static_cast<unsigned char>(*plain_end);
            *at_++ = '\\';
            if (c == '"' || c == '\\') {
                *at_++ = static_cast<char>(c);
            } else {
                put("u00");
                *at_++ = kDigits[c >> 4];
                *at_++ = kDigits[c & 0x0F];
            }
            from = plain_end + 1;
        }
        *at_++ = '"';
    }

    std::string& text_;
    char* at_ = nullptr;
};

}  // namespace

std::string TraceEntry::to_line() const {
    std::string line;
    line.resize(write_line(line).size());
    return line;
}

std::string_view TraceEntry::write_line(std::string& buffer) const {
    const std::string_view dir = state::direction_name(direction);
    LineWriter w(buffer, LineWriter::quoted(note.size()) + LineWriter::hexed(cdb.size()) + LineWriter::hexed(data.size()) +
                 LineWriter::quoted(dir.size()) + LineWriter::quoted(via.size()));
    if (!note.empty()) return w.string("note", note).number("seq", seq).number("t", host_time_ms).done();
    w.boolean("buffered", buffered).hex("cdb", cdb);
    if (!data.empty()) w.hex("data", data);
    w.string("dir", dir);
    if (flushed) w.boolean("flush", true);
    w.boolean("good", good);
    if (injected) w.boolean("injected", true);
    w.number("len", length).number("lun", lun).string("sense", sense_text(sense)).number("seq", seq);
    return w.number("t", host_time_ms).number("timeout", timeout_seconds).string("via", via).done();
}

json TraceEntry::to_json() const {
    json j{{"seq", seq}, {"t", host_time_ms}};
    if (!note.empty()) {
        j["note"] = note;
        return j;
    }
    j["lun"] = lun;
    j["cdb"] = state::to_hex(cdb);
    j["dir"] = state::direction_name(direction);
    j["len"] = length;
    j["timeout"] = timeout_seconds;
    j["buffered"] = buffered;
    j["via"] = via;
    if (flushed) j["flush"] = true;
    j["good"] = good;
    j["sense"] = sense_text(sense);
    if (injected) j["injected"] = true;
    if (!data.empty()) j["data"] = state::to_hex(data);
    return j;
}

TraceEntry TraceEntry::from_json(const json& j) {
    TraceEntry e;
    e.seq = get_or<std::uint64_t>(j, "seq", 0);
    e.host_time_ms = get_or<std::uint64_t>(j, "t", 0);
    e.note = get_or<std::string>(j, "note", "");
    e.lun = get_or<std::uint8_t>(j, "lun", 0);
    e.cdb = hex_or_empty(j, "cdb");
    e.direction = state::parse_direction(get_or<std::string>(j, "dir", "none"));
    e.length = get_or<std::uint32_t>(j, "len", 0);
    e.timeout_seconds = get_or<std::uint32_t>(j, "timeout", 0);
    e.buffered = get_or<bool>(j, "buffered", false);
    e.via = get_or<std::string>(j, "via", "");
    e.flushed = get_or<bool>(j, "flush", false);
    e.good = get_or<bool>(j, "good", true);
    e.sense = parse_sense(get_or<std::string>(j, "sense", ""));
    e.injected = get_or<bool>(j, "injected", false);
    e.data = hex_or_empty(j, "data");
    return e;
}

std::string TraceEntry::to_text() const {
    std::string line = "#" + std::to_string(seq) + " t=" + std::to_string(host_time_ms) + " ";
    if (!note.empty()) return line + note;
    line += "lun " + std::to_string(lun) + " " + via + " ";
    for (std::uint8_t b : cdb) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", b);
        line += hex;
    }
    line += std::string(state::direction_name(direction)) + " " + std::to_string(length);
    if (buffered) line += " buffered";
    line += good ? " -> good" : " -> check " + sense_text(sense);
    if (injected) line += " (injected)";
    if (flushed) line += ", flush";
    return line;
}

}  // namespace wqx::sim
