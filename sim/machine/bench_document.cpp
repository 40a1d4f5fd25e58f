/*
 * Turns bench.json into a BenchState and back. Parsing goes through a Reader that picks typed
 * values out of the document and reports a wrong shape as a StoreError with the file's name.
 * Storing rebuilds the device list and sets four keys in the document it is given. The names of
 * systems, plug states and unit types come from tables used in both directions, so what is written
 * can be read again.
 */
#include "sim/machine/bench_document.h"

#include <array>
#include <string>
#include <utility>

#include "sim/store/store.h"

namespace wqx::sim {

using nlohmann::json;

namespace {

// These spellings are what bench.json holds: changing one makes documents that use it fail to
// parse. The array length is written out, so a new value needs a row and a larger count.
constexpr std::array<std::pair<OsFamily, std::string_view>, 3> kOsNames{
    {{OsFamily::Nt, "nt"}, {OsFamily::Vista, "vista"}, {OsFamily::Legacy, "legacy"}}};

constexpr std::array<std::pair<PlugState, std::string_view>, 4> kPlugNames{{{PlugState::Plugged, "plugged"},
                                                                            {PlugState::Ejected, "ejected"},
                                                                            {PlugState::Removed, "removed"},
                                                                            {PlugState::Unplugged, "unplugged"}}};

constexpr std::array<std::pair<UnitType, std::string_view>, 2> kUnitNames{
    {{UnitType::Disk, "disk"}, {UnitType::CdRom, "cdrom"}}};

// A value without a row gives "?", which value_of() does not find, so a new enumerator needs its
// row before it is stored.
template <typename E, std::size_t N>
std::string_view name_of(const std::array<std::pair<E, std::string_view>, N>& names, E value) {
    for (const auto& [v, n] : names)
        if (v == value) return n;
    return "?";
}

// The match is exact: "nt" is found, "NT" gives nullopt.
template <typename E, std::size_t N>
std::optional<E> value_of(const std::array<std::pair<E, std::string_view>, N>& names, std::string_view name) {
    for (const auto& [v, n] : names)
        if (n == name) return v;
    return std::nullopt;
}

// Shape errors carry the file name, like every other failure of the bench's files.
class Reader {
public:
    explicit Reader(const std::filesystem::path& file) : file_(file) {}

    // Marked noreturn, so callers can use a value right after testing it, and parse_bench_state()
    // can end in its handler.
    [[noreturn]] void fail(const std::string& what) const { throw StoreError(file_, "unexpected content: " + what); }

    template <typename E, typename Table>
    E named(const json& j, const char* key, const Table& names) const {
        const auto text = j.at(key).get<std::string>();
        auto v = value_of(names, text);
        if (!v) fail(std::string(key) + " \"" + text + "\"");
        return *v;
    }

    // The counterpart of named() for names that are looked up by a function; `parse` returns an
    // optional or something that tests and dereferences like one.
    template <typename E, typename Parse>
    E parsed(const json& j, const char* key, Parse parse) const {
        const auto text = j.at(key).get<std::string>();
        auto v = parse(text);
        if (!v) fail(std::string(key) + " \"" + text + "\"");
        return *v;
    }

    // One capital letter: "d" and "D:" are both refused. Bench::find_letter relies on this, as it
    // compares with a capital.
    char letter(const json& j) const {
        const auto text = j.at("letter").get<std::string>();
        if (text.size() != 1 || text[0] < 'A' || text[0] > 'Z') fail("letter \"" + text + "\"");
        return text[0];
    }

    UnitLetter unit(const json& j) const {
        return UnitLetter{letter(j), j.at("lun").get<std::uint8_t>(), named<UnitType>(j, "type", kUnitNames)};
    }

    // The keys read here are all required: at() throws for a missing one, and no default stands in
    // for it.
    BenchDevice device(const json& j) const {
        BenchDevice d;
        d.id = j.at("id").get<std::uint32_t>();
        d.identity.model = parsed<Model>(j, "model", parse_model);
        d.identity.capacity_sectors = j.at("capacity_sectors").get<std::uint64_t>();
        d.identity.serial = j.at("serial").get<std::string>();
        d.identity.signature = parsed<Signature>(j, "signature", parse_signature);
        d.identity.vid = j.at("vid").get<std::uint16_t>();
        d.identity.pid = j.at("pid").get<std::uint16_t>();
        d.state = named<PlugState>(j, "state", kPlugNames);
        d.plug_order = j.at("plug_order").get<std::uint64_t>();
        for (const auto& u : j.at("letters")) d.letters.push_back(unit(u));
        return d;
    }

private:
    // A reference, so the path must outlive the Reader.
    const std::filesystem::path& file_;
};

json unit_json(const UnitLetter& u) {
    // The letter is made a string because the JSON library would store a bare char as a number.
    return {{"letter", std::string(1, u.letter)}, {"lun", u.lun}, {"type", name_of(kUnitNames, u.type)}};
}

json device_json(const BenchDevice& d) {
    // An explicit array, so a device without letters is stored as [] and not as null.
    json letters = json::array();
    for (const auto& u : d.letters) letters.push_back(unit_json(u));
    return {{"id", d.id},
            {"model", model_name(d.identity.model)},
            {"capacity_sectors", d.identity.capacity_sectors},
            {"serial", d.identity.serial},
            {"signature", signature_name(d.identity.signature)},
            {"vid", d.identity.vid},
            {"pid", d.identity.pid},
            {"state", plug_state_name(d.state)},
            {"plug_order", d.plug_order},
            {"letters", std::move(letters)}};
}

}  // namespace

std::string_view os_family_name(OsFamily os) { return name_of(kOsNames, os); }
std::optional<OsFamily> parse_os_family(std::string_view name) { return value_of(kOsNames, name); }
std::string_view plug_state_name(PlugState s) { return name_of(kPlugNames, s); }

// The pointer leads into `devices` and is good until that vector changes; an unknown id gives
// nullptr.
BenchDevice* BenchState::find(std::uint32_t id) {
    for (auto& d : devices)
        if (d.id == id) return &d;
    return nullptr;
}

// The other overload changes nothing, so the search is written once; the return type puts the
// const back.
const BenchDevice* BenchState::find(std::uint32_t id) const { return const_cast<BenchState*>(this)->find(id); }

BenchState parse_bench_state(const json& doc, const std::filesystem::path& file) {
    Reader r(file);
    try {
        if (!doc.is_object()) r.fail("not an object");
        BenchState s;
        s.os = r.named<OsFamily>(doc, "os", kOsNames);
        s.next_id = doc.at("next_id").get<std::uint32_t>();
        s.plug_counter = doc.at("plug_counter").get<std::uint64_t>();
        for (const auto& d : doc.at("devices")) s.devices.push_back(r.device(d));
        return s;
    } catch (const json::exception& e) {
        // A missing key or a value of the wrong type surfaces as a JSON exception, which knows
        // nothing of the file; here it becomes a StoreError that names it.
        r.fail(e.what());
    }
}

void store_bench_state(const BenchState& state, json& doc) {
    // The list is built anew from the state, so an extra key inside a device's entry is lost,
    // while other top-level keys of `doc` stay.
    json devices = json::array();
    for (const auto& d : state.devices) devices.push_back(device_json(d));
    doc["os"] = os_family_name(state.os);
    doc["next_id"] = state.next_id;
    doc["plug_counter"] = state.plug_counter;
    doc["devices"] = std::move(devices);
}

}  // namespace wqx::sim
