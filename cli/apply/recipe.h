// A production recipe: which units it applies to and the ordered steps each one gets.
// Read from JSON and validated whole before any unit is touched: an unknown key or a bad
// value is a usage error naming the key's path ("steps[2].serial.pattern").
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wqx::cli::apply {

// Which units a recipe is for; an empty field matches every unit.
struct UnitFilter {
    std::vector<std::string> models;     // as `list` names them
    std::uint64_t min_sectors = 0;       // capacity range, in sectors
    std::uint64_t max_sectors = UINT64_MAX;
    std::string letters;                 // drive letters, upper case
};

enum class StepKind { Partition, Iso, Serial, Strings, Password, Readonly, Format, FsPut, ZonePut, Check };

struct Step {
    StepKind kind = StepKind::Check;
    std::string name;  // the recipe's key: "partition", "fs_put", ...
    // partition
    int mode = 0;
    std::string public_size = "0", security_size = "0", cdrom_size = "0", hidden_size = "0";
    // iso: the image; fs_put / zone_put: the files (paths resolved against the recipe's folder)
    std::filesystem::path image;
    std::vector<std::filesystem::path> files;
    bool prepare = false;  // fs_put: `fs format` first; zone_put: `zone init` first
    // serial
    std::string pattern;
    // strings
    std::optional<std::string> manufacturer, product;
    // password: its hint; the password itself comes from --password-file or stdin
    std::string hint;
    // readonly
    int lun = 0;
    // format
    std::string label;
};

struct Recipe {
    std::filesystem::path file;
    UnitFilter units;
    std::vector<Step> steps;
    std::uint64_t serial_start = 1;  // the counter's first value when no state file exists yet

    bool has(StepKind kind) const;
    const Step* find(StepKind kind) const;
};

// The recipe in `doc`; relative paths are taken from `base`. Throws a usage CliError.
Recipe parse_recipe(const nlohmann::json& doc, const std::filesystem::path& base);
// The recipe file, read and parsed.
Recipe load_recipe(const std::filesystem::path& file);

}  // namespace wqx::cli::apply
