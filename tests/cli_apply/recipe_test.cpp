// The recipe is refused whole, with the key's path, before any unit is touched; the
// serial pattern gives serials that fit the device and recognises its own.
#include <string>

#include <gtest/gtest.h>

#include "apply/recipe.h"
#include "apply/serial_pattern.h"
#include "errors.h"

namespace wqx::cli::apply {
namespace {

struct Refused {
    const char* recipe;
    const char* path;  // what the message names
};

TEST(RecipeTest, BadKeysAndValuesAreRefusedWithTheirPath) {
    const Refused cases[] = {
        {R"({"steps": [{"check": {}}], "colour": 1})", "colour: unknown key"},
        {R"({"steps": []})", "steps: expected at least one step"},
        {R"({"steps": [{"partition": {"mode": 9}}]})", "steps[0].partition.mode: expected 0 to 5"},
        {R"({"steps": [{"partition": {"mode": 1, "public": "lots"}}]})", "steps[0].partition.public"},
        {R"({"steps": [{"check": {}}, {"serial": {"pattern": "A-{seq:05}", "start": 1}}]})",
         "steps[1].serial.start: unknown key"},
        {R"({"steps": [{"serial": {"pattern": "NO-COUNTER"}}]})", "steps[0].serial.pattern: expected exactly one {seq}"},
        {R"({"steps": [{"serial": {"pattern": "{seq:30}"}}]})", "steps[0].serial.pattern"},
        {R"({"steps": [{"serial": {"pattern": "A {seq}"}}]})", "steps[0].serial.pattern: only printable ASCII"},
        {R"({"steps": [{"format": {"label": "TWELVE-CHARS"}}]})", "steps[0].format.label: at most 11"},
        {R"({"steps": [{"iso": {"image": "no-such.iso"}}]})", "steps[0].iso.image: no such file"},
        {R"({"steps": [{"fs_put": {"files": [3]}}]})", "steps[0].fs_put.files[0]: expected a file name"},
        {R"({"steps": [{"password": {"hint": "x", "password": "p"}}]})", "steps[0].password.password: unknown key"},
        {R"({"steps": [{"dance": {}}]})", "steps[0].dance: unknown step kind"},
        {R"({"steps": [{"check": {}}, {"check": {}}]})", "steps[1]: a second check step"},
        {R"({"units": {"capacity": {"min": "8G", "max": "1G"}}, "steps": [{"check": {}}]})",
         "units.capacity: min is larger than max"},
        {R"({"units": {"letters": "D1"}, "steps": [{"check": {}}]})", "units.letters"},
    };
    for (const Refused& c : cases) {
        try {
            parse_recipe(nlohmann::json::parse(c.recipe), ".");
            ADD_FAILURE() << "accepted: " << c.recipe;
        } catch (const CliError& e) {
            EXPECT_EQ(e.status(), ExitStatus::Usage) << c.recipe;
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
    }
}

TEST(RecipeTest, SerialPatternExpandsAndRecognisesItsSerials) {
    const SerialPattern p("LINE7-{date}-{seq:05}");
    EXPECT_EQ(p.expand("20261231", 42), "LINE7-20261231-00042");
    EXPECT_EQ(p.expand("20261231", 1234567), "LINE7-20261231-1234567");
    EXPECT_TRUE(p.matches("LINE7-20261231-00042"));
    EXPECT_TRUE(p.matches("LINE7-20250101-123456"));
    EXPECT_FALSE(p.matches("LINE7-2026123-00042"));  // a day has 8 digits
    EXPECT_FALSE(p.matches("LINE7-20261231-0042"));  // fewer digits than the width
    EXPECT_FALSE(p.matches("WQX000000001"));
    EXPECT_EQ(SerialPattern("ABCDEFGHIJKLMNOPQRSTUVWXYZ-{seq:03}").expand("", 5000), "");  // over 30 characters
}

}  // namespace
}  // namespace wqx::cli::apply
