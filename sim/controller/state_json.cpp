/*
 * Converts device identity, RAM state and fault lists to nlohmann JSON values and back, and holds
 * the hex and direction texts that trace entries use too. Each writer is mirrored by a reader, so
 * a key added to one has to be added to the other. The readers are built from small typed field
 * helpers, which fetch a key, check its type and range and only then convert. No state is kept
 * between calls, so the capacity that regions are judged against has to be passed in.
 */
#include "sim/controller/state_json.h"

#include <limits>
#include <stdexcept>

namespace wqx::sim::state {
namespace {

using nlohmann::json;

// Being noreturn lets the digit lambda in from_hex() end in this call without a return value.
[[noreturn]] void bad(const std::string& what) { throw std::runtime_error(what); }

// Accepts unsigned numbers and also signed ones that are not negative, because the library keeps a
// value built from a signed C++ integer as signed even when it is 5. A float such as 5.0 is
// refused, while max itself is still allowed.
std::uint64_t uint_field(const json& j, const char* key, std::uint64_t max) {
    const json& v = j.at(key);
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<std::int64_t>() >= 0))
        bad(std::string("\"") + key + "\" is not a non-negative integer");
    const auto n = v.get<std::uint64_t>();
    if (n > max) bad(std::string("\"") + key + "\" is out of range");
    return n;
}

template <typename T>
T narrow_field(const json& j, const char* key) {
    // The range check comes before the cast, so a vid of 65536 is refused instead of wrapping to
    // 0.
    return static_cast<T>(uint_field(j, key, std::numeric_limits<T>::max()));
}

bool bool_field(const json& j, const char* key) {
    const json& v = j.at(key);
    // Checking first gives an error that names the key, and a 0 or 1 does not pass for a boolean.
    if (!v.is_boolean()) bad(std::string("\"") + key + "\" is not a boolean");
    return v.get<bool>();
}

std::string string_field(const json& j, const char* key) {
    const json& v = j.at(key);
    if (!v.is_string()) bad(std::string("\"") + key + "\" is not a string");
    return v.get<std::string>();
}

json region_to_json(const Region& r) { return json::array({r.start, r.length}); }

Region region_from_json(const json& j, std::uint64_t capacity) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number_unsigned() || !j[1].is_number_unsigned())
        bad("a region is not [start, length]");
    const Region r{j[0].get<std::uint64_t>(), j[1].get<std::uint64_t>()};
    // Testing start first keeps capacity - r.start from wrapping, and start + length, which could
    // overflow, is not computed at all. With a capacity of 1000, [900, 100] passes, [900, 101]
    // fails, and the empty region [1000, 0] is still allowed.
    if (r.start > capacity || r.length > capacity - r.start) bad("a region lies outside the flash");
    return r;
}

json unit_to_json(const Unit& u) {
    json j{{"type", u.type == UnitType::CdRom ? "cdrom" : "disk"},
           {"main", region_to_json(u.main)},
           {"read_only", u.read_only},
           {"security_read_only", u.security_read_only},
           {"flat", u.flat}};
    // The key is left out when there is no security region, and unit_from_json() takes its absence
    // to mean the same.
    if (u.security) j["security"] = region_to_json(*u.security);
    return j;
}

Unit unit_from_json(const json& j, std::uint64_t capacity) {
    Unit u;
    const std::string type = string_field(j, "type");
    // Checked before the mapping below, which would otherwise turn an unknown word into a disk.
    if (type != "disk" && type != "cdrom") bad("unknown unit type \"" + type + "\"");
    u.type = type == "cdrom" ? UnitType::CdRom : UnitType::Disk;
    u.main = region_from_json(j.at("main"), capacity);
    if (j.contains("security")) u.security = region_from_json(j.at("security"), capacity);
    u.read_only = bool_field(j, "read_only");
    u.security_read_only = bool_field(j, "security_read_only");
    u.flat = bool_field(j, "flat");
    return u;
}

}  // namespace

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // The high nibble goes first, so 0x1F becomes "1f"; from_hex() relies on this order.
        s.push_back(kDigits[b >> 4]);
        s.push_back(kDigits[b & 0x0F]);
    }
    return s;
}

// Reads two digits per byte in either case, so "1f" and "1F" both give 1 * 16 + 15 = 31. An empty
// text gives an empty vector.
std::vector<std::uint8_t> from_hex(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        bad("not a hexadecimal text");
    };
    // Checked before the halving below, which would silently drop the last digit of an odd text.
    if (text.size() % 2 != 0) bad("a hexadecimal text of odd length");
    std::vector<std::uint8_t> out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(digit(text[2 * i]) * 16 + digit(text[2 * i + 1]));
    return out;
}

std::string_view direction_name(Direction d) {
    switch (d) {
    case Direction::In:
        return "in";
    case Direction::Out:
        return "out";
    case Direction::None:
        break;
    }
    return "none";
}

// Unlike the other parsers here it does not throw: a text other than these two lower-case words
// gives None.
Direction parse_direction(std::string_view name) {
    if (name == "in") return Direction::In;
    if (name == "out") return Direction::Out;
    return Direction::None;
}

// Model and signature are stored as names, so what model_name() and signature_name() give has to
// be understood by parse_model() and parse_signature() on reading.
json identity_to_json(const DeviceIdentity& id) {
    return json{{"model", model_name(id.model)},
                {"capacity_sectors", id.capacity_sectors},
                {"serial", id.serial},
                {"signature", signature_name(id.signature)},
                {"vid", id.vid},
                {"pid", id.pid}};
}

DeviceIdentity identity_from_json(const json& j) {
    DeviceIdentity id;
    const std::string model = string_field(j, "model");
    const auto m = parse_model(model);
    if (!m) bad("unknown model \"" + model + "\"");
    id.model = *m;
    // The media image is capacity × 512 bytes, so the count must leave room for that.
    id.capacity_sectors = uint_field(j, "capacity_sectors", std::numeric_limits<std::uint64_t>::max() / 512);
    id.serial = string_field(j, "serial");
    const std::string sig = string_field(j, "signature");
    const auto s = parse_signature(sig);
    if (!s) bad("unknown signature \"" + sig + "\"");
    id.signature = *s;
    id.vid = narrow_field<std::uint16_t>(j, "vid");
    id.pid = narrow_field<std::uint16_t>(j, "pid");
    return id;
}

json ram_to_json(const RamState& ram) {
    json units = json::array();
    for (const Unit& u : ram.units) units.push_back(unit_to_json(u));
    json registers = json::object();
    // JSON object keys are text, so register 0x1F is stored under "31", in decimal.
    for (const auto& [reg, value] : ram.registers) registers[std::to_string(reg)] = value;
    return json{{"security_open", ram.security_open},
                {"units", units},
                {"registers", registers},
                {"event_log", to_hex(ram.event_log)}};
}

RamState ram_from_json(const json& j, std::uint64_t capacity) {
    RamState ram;
    ram.security_open = bool_field(j, "security_open");
    const json& units = j.at("units");
    // An empty list is refused as well, so a RamState read here has at least one unit.
    if (!units.is_array() || units.empty()) bad("\"units\" is not a list of units");
    for (const json& u : units) ram.units.push_back(unit_from_json(u, capacity));
    const json& registers = j.at("registers");
    if (!registers.is_object()) bad("\"registers\" is not an object");
    for (const auto& [key, value] : registers.items()) {
        // stoul stops at the first character it cannot use and reports in used how far it got.
        // Comparing that with the key's length refuses "12x", and the limit of 0xFF refuses "256"
        // before the cast could turn it into register 0.
        std::size_t used = 0;
        const unsigned long reg = std::stoul(key, &used);
        if (used != key.size() || reg > 0xFF || !value.is_number_unsigned() || value.get<std::uint64_t>() > 0xFF)
            bad("a register is not a byte");
        ram.registers[static_cast<std::uint8_t>(reg)] = value.get<std::uint8_t>();
    }
    ram.event_log = from_hex(string_field(j, "event_log"));
    return ram;
}

json faults_to_json(const std::vector<Fault>& faults) {
    json list = json::array();
    for (const Fault& f : faults) {
        json j{{"op", f.op}, {"after", f.after}, {"count", f.count}};
        // Written only when set, so that a fault without a sub stays distinct from one whose sub
        // is 0.
        if (f.sub) j["sub"] = *f.sub;
        list.push_back(j);
    }
    return list;
}

// One bad entry throws and so discards the whole list; an empty list is accepted.
std::vector<Fault> faults_from_json(const json& j) {
    if (!j.is_array()) bad("the faults are not a list");
    std::vector<Fault> faults;
    for (const json& f : j) {
        Fault fault;
        fault.op = narrow_field<std::uint8_t>(f, "op");
        if (f.contains("sub")) fault.sub = narrow_field<std::uint8_t>(f, "sub");
        fault.after = narrow_field<std::uint32_t>(f, "after");
        fault.count = narrow_field<std::uint32_t>(f, "count");
        faults.push_back(fault);
    }
    return faults;
}

}  // namespace wqx::sim::state
