#include "apply/recipe.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>

#include "apply/serial_pattern.h"
#include "errors.h"
#include "size.h"
#include "wqx/identity.h"
#include "wqx/security.h"

namespace wqx::cli::apply {

namespace {

using nlohmann::json;

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw usage_error("recipe: " + path + ": " + why);
}

// One object of the recipe: its members are taken by name, and the ones left over are
// refused.
class Node {
public:
    Node(const json& value, std::string path) : value_(value), path_(std::move(path)) {
        if (!value_.is_object()) refuse(path_, "expected an object");
    }

    void only(std::initializer_list<const char*> keys) const {
        const std::set<std::string> known(keys.begin(), keys.end());
        for (const auto& [key, member] : value_.items())
            if (known.count(key) == 0) refuse(at(key), "unknown key");
    }
    bool has(const char* key) const { return value_.contains(key); }
    void require(const char* key) const {
        if (!has(key)) refuse(at(key), "missing");
    }
    std::string at(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }

    const json& member(const char* key, json::value_t type, const char* what) const {
        const json& v = value_.at(key);
        const bool number = type == json::value_t::number_unsigned;
        if (number ? !v.is_number_unsigned() : v.type() != type) refuse(at(key), std::string("expected ") + what);
        return v;
    }
    std::string text(const char* key) const { return member(key, json::value_t::string, "a string").get<std::string>(); }
    std::uint64_t number(const char* key) const {
        return member(key, json::value_t::number_unsigned, "a whole number").get<std::uint64_t>();
    }
    bool flag(const char* key) const { return member(key, json::value_t::boolean, "true or false").get<bool>(); }
    const json& value() const { return value_; }
    const std::string& path() const { return path_; }

private:
    const json& value_;
    std::string path_;
};

std::uint64_t number_in(const Node& node, const char* key, std::uint64_t low, std::uint64_t high) {
    const std::uint64_t n = node.number(key);
    if (n < low || n > high) refuse(node.at(key), "expected " + std::to_string(low) + " to " + std::to_string(high));
    return n;
}

// A size as the commands take it: a plain number of megabytes or a text with a unit.
std::string size_of(const Node& node, const char* key, PlainUnit plain) {
    const json& v = node.value().at(key);
    const std::string text = v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>()) : node.text(key);
    try {
        (void)parse_size(text, plain);
    } catch (const CliError& e) {
        refuse(node.at(key), e.what());
    }
    return text;
}

std::uint64_t sectors_of(const Node& node, const char* key) {
    return parse_size(size_of(node, key, PlainUnit::Sectors), PlainUnit::Sectors);
}

// A text of printable ASCII, at most `limit` bytes: what the device's fields hold.
std::string field_text(const Node& node, const char* key, std::size_t limit) {
    std::string text = node.text(key);
    if (text.size() > limit) refuse(node.at(key), "at most " + std::to_string(limit) + " characters");
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
        refuse(node.at(key), "only printable ASCII");
    return text;
}

// A manufacturer or product text as the library's rule for USB strings takes it.
std::string usb_string(const Node& node, const char* key) {
    std::string text = field_text(node, key, WQX_USB_STRING_MAX);
    if (IsStorableDescriptorText(text.c_str(), WQX_TEXT_USB_STRING) == 0) refuse(node.at(key), "not a USB string");
    return text;
}

std::filesystem::path file_of(const json& v, const std::string& path, const std::filesystem::path& base) {
    if (!v.is_string() || v.get<std::string>().empty()) refuse(path, "expected a file name");
    const std::filesystem::path file = base / v.get<std::string>();
    if (!std::filesystem::is_regular_file(file)) refuse(path, "no such file " + file.string());
    return file;
}

UnitFilter parse_units(const Node& node) {
    node.only({"model", "capacity", "letters"});
    UnitFilter filter;
    if (node.has("model")) {
        const json& models = node.value().at("model");
        const json list = models.is_string() ? json::array({models}) : models;
        if (!list.is_array() || list.empty()) refuse(node.at("model"), "expected a model or a list of them");
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i].is_string()) refuse(node.at("model") + "[" + std::to_string(i) + "]", "expected a string");
            filter.models.push_back(list[i].get<std::string>());
        }
    }
    if (node.has("capacity")) {
        const Node range(node.value().at("capacity"), node.at("capacity"));
        range.only({"min", "max"});
        if (range.has("min")) filter.min_sectors = sectors_of(range, "min");
        if (range.has("max")) filter.max_sectors = sectors_of(range, "max");
        if (filter.min_sectors > filter.max_sectors) refuse(range.path(), "min is larger than max");
    }
    if (node.has("letters")) {
        for (const char c : node.text("letters")) {
            const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            if (upper < 'A' || upper > 'Z') refuse(node.at("letters"), "expected drive letters A to Z");
            filter.letters.push_back(upper);
        }
    }
    return filter;
}

void parse_partition(const Node& n, Step& s) {
    n.only({"mode", "public", "security", "cdrom", "hidden"});
    n.require("mode");
    s.mode = static_cast<int>(number_in(n, "mode", 0, 5));
    if (n.has("public")) s.public_size = size_of(n, "public", PlainUnit::Megabytes);
    if (n.has("security")) s.security_size = size_of(n, "security", PlainUnit::Megabytes);
    if (n.has("cdrom")) s.cdrom_size = size_of(n, "cdrom", PlainUnit::Megabytes);
    if (n.has("hidden")) s.hidden_size = size_of(n, "hidden", PlainUnit::Megabytes);
}

void parse_files(const Node& n, Step& s, const std::filesystem::path& base, const char* prepare) {
    n.only({"files", prepare});
    n.require("files");
    const json& files = n.member("files", json::value_t::array, "a list of files");
    if (files.empty()) refuse(n.at("files"), "expected at least one file");
    for (std::size_t i = 0; i < files.size(); ++i)
        s.files.push_back(file_of(files[i], n.at("files") + "[" + std::to_string(i) + "]", base));
    if (n.has(prepare)) s.prepare = n.flag(prepare);
}

constexpr std::size_t kLabelMax = 11;  // a FAT volume label

void parse_step_body(const Node& n, Step& s, const std::filesystem::path& base) {
    switch (s.kind) {
    case StepKind::Partition:
        return parse_partition(n, s);
    case StepKind::Iso:
        n.only({"image"});
        n.require("image");
        s.image = file_of(n.value().at("image"), n.at("image"), base);
        return;
    case StepKind::Serial:
        n.only({"pattern"});
        n.require("pattern");
        s.pattern = n.text("pattern");
        if (const std::string why = SerialPattern::check(s.pattern); !why.empty()) refuse(n.at("pattern"), why);
        return;
    case StepKind::Strings:
        n.only({"manufacturer", "product"});
        if (n.has("manufacturer")) s.manufacturer = usb_string(n, "manufacturer");
        if (n.has("product")) s.product = usb_string(n, "product");
        if (!s.manufacturer && !s.product) refuse(n.path(), "expected manufacturer or product");
        return;
    case StepKind::Password:
        n.only({"hint"});
        if (n.has("hint")) s.hint = field_text(n, "hint", WQX_HINT_SIZE);
        return;
    case StepKind::Readonly:
        n.only({"lun"});
        if (n.has("lun")) s.lun = static_cast<int>(number_in(n, "lun", 0, 7));
        return;
    case StepKind::Format:
        n.only({"label"});
        if (n.has("label")) s.label = field_text(n, "label", kLabelMax);
        return;
    case StepKind::FsPut:
        return parse_files(n, s, base, "format");
    case StepKind::ZonePut:
        return parse_files(n, s, base, "init");
    case StepKind::Check:
        n.only({});
        return;
    }
}

const std::map<std::string, StepKind> kKinds = {
    {"partition", StepKind::Partition}, {"iso", StepKind::Iso},         {"serial", StepKind::Serial},
    {"strings", StepKind::Strings},     {"password", StepKind::Password}, {"readonly", StepKind::Readonly},
    {"format", StepKind::Format},       {"fs_put", StepKind::FsPut},     {"zone_put", StepKind::ZonePut},
    {"check", StepKind::Check},
};

Step parse_step(const json& v, const std::string& path, const std::filesystem::path& base) {
    if (!v.is_object() || v.size() != 1) refuse(path, "expected an object with one step kind as its key");
    const std::string key = v.begin().key();
    const json& body = v.begin().value();
    const auto kind = kKinds.find(key);
    if (kind == kKinds.end()) refuse(path + "." + key, "unknown step kind");
    Step step;
    step.kind = kind->second;
    step.name = key;
    parse_step_body(Node(body, path + "." + key), step, base);
    return step;
}

// A step kind given twice would write twice what a unit holds once (two serials drawn
// for one unit, a second image over the first).
void refuse_repeats(const std::vector<Step>& steps) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kind == StepKind::FsPut || steps[i].kind == StepKind::ZonePut) continue;
        if (!seen.insert(steps[i].name).second) refuse("steps[" + std::to_string(i) + "]", "a second " + steps[i].name + " step");
    }
}

}  // namespace

bool Recipe::has(StepKind kind) const { return find(kind) != nullptr; }

const Step* Recipe::find(StepKind kind) const {
    for (const Step& s : steps)
        if (s.kind == kind) return &s;
    return nullptr;
}

Recipe parse_recipe(const json& doc, const std::filesystem::path& base) {
    const Node root(doc, "");
    root.only({"units", "serial_start", "steps"});
    Recipe recipe;
    if (root.has("units")) recipe.units = parse_units(Node(doc.at("units"), "units"));
    if (root.has("serial_start")) recipe.serial_start = root.number("serial_start");
    root.require("steps");
    const json& steps = root.member("steps", json::value_t::array, "a list of steps");
    if (steps.empty()) refuse("steps", "expected at least one step");
    for (std::size_t i = 0; i < steps.size(); ++i)
        recipe.steps.push_back(parse_step(steps[i], "steps[" + std::to_string(i) + "]", base));
    refuse_repeats(recipe.steps);
    return recipe;
}

Recipe load_recipe(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in || std::filesystem::is_directory(file)) throw usage_error("cannot read the recipe " + file.string());
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::parse_error& e) {
        throw usage_error("recipe " + file.string() + ": not JSON: " + e.what());
    }
    Recipe recipe = parse_recipe(doc, file.parent_path().empty() ? "." : file.parent_path());
    recipe.file = file;
    return recipe;
}

}  // namespace wqx::cli::apply
