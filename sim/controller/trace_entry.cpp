// One line of the device trace, as JSON and as a human line.
#include <cstdio>

#include "sim/controller/persistent_device.h"
#include "sim/controller/state_json.h"

namespace wqx::sim {
namespace {

using nlohmann::json;

std::string sense_text(const Sense& s) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X/%02X/%02X", s.key, s.asc, s.ascq);
    return buf;
}

Sense parse_sense(const std::string& text) {
    unsigned k = 0, asc = 0, ascq = 0;
    if (std::sscanf(text.c_str(), "%2X/%2X/%2X", &k, &asc, &ascq) != 3) return {};
    return {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(asc), static_cast<std::uint8_t>(ascq)};
}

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

std::vector<std::uint8_t> hex_or_empty(const json& j, const char* key) {
    try {
        return state::from_hex(get_or<std::string>(j, key, ""));
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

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
    return line;
}

}  // namespace wqx::sim
