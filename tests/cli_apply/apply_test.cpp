// `apply` on a bench of many devices: every unit ends as the recipe says, checked with
// the tool's other commands; serials are unique and in sequence; a run killed half-way
// is completed by a second run without a serial given twice.
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "sim/machine/bench.h"
#include "tests/support/run_command.h"
#include "tests/support/sparse_copy.h"

namespace wqx::cli::test {
namespace {

namespace fs = std::filesystem;

constexpr char kRecipe[] = R"({
 "units": {"capacity": {"min": "512M", "max": "2G"}},
 "steps": [
  {"partition": {"mode": 4, "public": 64, "security": 32, "cdrom": 16, "hidden": 4}},
  {"iso": {"image": "disc.iso"}},
  {"serial": {"pattern": "LINE7-{seq:04}"}},
  {"format": {"label": "DATA"}},
  {"fs_put": {"files": ["notes.txt"], "format": true}},
  {"password": {"hint": "ask IT"}},
  {"strings": {"manufacturer": "ACME", "product": "Stick"}},
  {"readonly": {"lun": 0}},
  {"check": {}}
 ]})";

// Waits for `done` to hold, at most a minute; false when it never did.
template <class Done>
bool eventually(Done done, std::chrono::milliseconds poll) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

// The `apply` process whose command line holds `word` (this test's own bench folder);
// 0 when none.
pid_t process_with(const std::string& word) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find(word) != std::string::npos && line.find("apply") != std::string::npos) return std::stoi(name);
    }
    return 0;
}

class ApplyTest : public BenchTest {
protected:
    void SetUp() override {
        BenchTest::SetUp();
        write_file("recipe.json", kRecipe);
        write_file("notes.txt", "line notes\n");
        write_file("pw", "s3cret-pass\n");
        // Sixteen sectors of a pattern, then an ISO 9660 volume descriptor set (a primary
        // descriptor and its terminator), which `iso` asks of an image.
        std::string iso(18 * 2048, '\0');
        for (std::size_t i = 0; i < 16 * 2048; ++i) iso[i] = static_cast<char>(i * 7 + 3);
        iso.replace(16 * 2048, 7, "\x01" "CD001" "\x01");
        iso.replace(17 * 2048, 7, "\xFF" "CD001" "\x01");
        write_file("disc.iso", iso);
    }
    void write_file(const std::string& name, const std::string& text) const {
        std::ofstream(temp_.path() / name, std::ios::binary) << text;
    }
    std::string path(const std::string& name) const { return (temp_.path() / name).string(); }
    // Devices of the two models whose serial the line may rewrite, alternating.
    void add_devices(int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(on_bench({"bench", "add", "--model", i % 2 ? "variant" : "older", "--capacity", "1G"}).status, 0);
    }
    ToolResult apply(int timeout = 0, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{"--bench", bench_dir(), "apply", path("recipe.json"), "--all",
                                      "--password-file", path("pw")};
        args.insert(args.end(), more.begin(), more.end());
        return run_tool_process(ToolRun{args, {}, {}, timeout}, scratch_.path());
    }
    std::vector<nlohmann::json> report() const {
        std::vector<nlohmann::json> records;
        std::ifstream in(path("recipe.json.report.jsonl"));
        for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line, nullptr, false));
        return records;
    }
    std::string file_text(const fs::path& file, std::size_t limit) const {
        std::ifstream in(file, std::ios::binary);
        std::string text(limit, '\0');
        in.read(text.data(), static_cast<std::streamsize>(limit));
        text.resize(static_cast<std::size_t>(in.gcount()));
        return text;
    }
    // Every device as the other commands see it: the layout, the files, the image, the
    // FAT volume.
    std::vector<std::string> check_devices() {
        std::vector<std::string> serials;
        const nlohmann::json listed = json({"list"});
        for (const auto& d : listed["devices"]) {
            std::string cdrom, disk;
            for (const auto& u : d["units"]) (u["type"] == "cdrom" ? cdrom : disk) = u["letter"].get<std::string>();
            EXPECT_EQ(json({"mode", disk})["mode"], 4);
            EXPECT_EQ(json({"serial", disk})["serial"], d["serial"]);
            const nlohmann::json files = json({"fs", "ls", disk})["files"];
            EXPECT_EQ(files, nlohmann::json::parse(R"([{"name": "notes.txt", "size": 11}])"));
            const fs::path image = temp_.path() / "cdrom.img";
            EXPECT_EQ(on_bench({"bench", "export", cdrom, image.string()}).status, 0);
            const std::size_t iso_size = static_cast<std::size_t>(fs::file_size(path("disc.iso")));
            EXPECT_EQ(file_text(image, iso_size), file_text(path("disc.iso"), iso_size)) << cdrom << ": the image read back";
            expect_sound_volume(disk);
            serials.push_back(d["serial"].get<std::string>());
        }
        std::sort(serials.begin(), serials.end());
        return serials;
    }
    // The disk unit, exported, holds a FAT volume (in its first partition when it starts
    // with a partition table) that fsck.fat passes without a change.
    void expect_sound_volume(const std::string& disk) {
        const fs::path image = temp_.path() / "disk.img", volume = temp_.path() / "volume.img";
        ASSERT_EQ(on_bench({"bench", "export", disk, image.string()}).status, 0);
        const std::string first = file_text(image, 512);
        ASSERT_EQ(first.size(), 512u);
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(first[i]); };
        const bool partitioned = byte(0) != 0xEB && byte(0) != 0xE9 && byte(510) == 0x55 && byte(511) == 0xAA;
        std::uint64_t start = 0;  // the first partition's first sector, little-endian at 454
        for (std::size_t i = 4; partitioned && i-- > 0;) start = start << 8 | byte(454 + i);
        testsupport::CopySparse(image, volume, start * 512);
        const testsupport::ToolOutcome fsck = testsupport::RunTool("fsck.fat -n " + testsupport::Quoted(volume));
        EXPECT_EQ(fsck.status, 0) << disk << ": " << fsck.output;
    }
    static std::vector<std::string> sequence(int count) {
        std::vector<std::string> serials;
        for (int i = 1; i <= count; ++i) serials.push_back("LINE7-" + std::string(i < 10 ? "000" : "00") + std::to_string(i));
        return serials;
    }

    std::size_t passed_units() const {
        std::size_t n = 0;
        for (const nlohmann::json& r : report()) n += r.is_object() && r.value("result", "") == "passed" ? 1 : 0;
        return n;
    }
    // `apply --watch` on this test's bench, in a thread that ends with it.
    std::thread start_station(ToolResult& run) {
        return std::thread([this, &run] {
            run = run_tool_process(ToolRun{{"--bench", bench_dir(), "apply", path("recipe.json"), "--watch",
                                            "--password-file", path("pw")},
                                           {},
                                           {},
                                           120},
                                   scratch_.path());
        });
    }
    // SIGINT ends a station as Ctrl-C does; SIGKILL a stuck one.
    void stop_station(std::thread& station, int signal) {
        if (const pid_t pid = process_with(bench_dir()); pid != 0) ::kill(pid, signal);
        station.join();
    }

    void unplug_all() {
        const nlohmann::json listed = json({"list"});
        for (const auto& d : listed["devices"]) ASSERT_EQ(on_bench({"bench", "unplug", d["letters"][0]}).status, 0);
    }

    TempDir scratch_;
};


// Twenty devices, in two batches of ten: a device of this layout takes two drive letters,
// and the host has 23 to give.
TEST_F(ApplyTest, TwentyUnitsEndAsTheRecipeSaysWithSerialsInSequence) {
    std::vector<std::string> serials;
    std::string printed;
    for (int batch = 0; batch < 2; ++batch) {
        add_devices(10);
        const ToolResult run = apply();
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        printed += run.out + run.err;
        for (const std::string& s : check_devices()) serials.push_back(s);
        unplug_all();
    }
    EXPECT_EQ(serials, sequence(20));
    std::set<std::string> units_passed;
    for (const nlohmann::json& r : report()) {
        if (r.value("record", "") != "unit") continue;
        EXPECT_EQ(r["result"], "passed") << r.dump();
        units_passed.insert(r["after"]["serial"].get<std::string>());
        std::vector<std::string> steps;
        for (const auto& s : r["steps"]) steps.push_back(s["step"].get<std::string>());
        EXPECT_EQ(steps, (std::vector<std::string>{"partition", "iso", "serial", "format", "fs_put", "password",
                                                   "strings", "readonly", "check"}));
    }
    EXPECT_EQ(units_passed.size(), 20u);
    EXPECT_EQ(printed.find("s3cret"), std::string::npos);
    EXPECT_EQ(file_text(path("recipe.json.report.jsonl"), 1 << 20).find("s3cret"), std::string::npos);
}

// The first run is killed while the units are half done; the second finishes them, and
// no serial is given twice: a unit keeps the serial the first run gave it.
TEST_F(ApplyTest, ARunKilledHalfWayIsCompletedByASecondRun) {
    add_devices(6);
    ToolResult killed;
    std::thread first([&] { killed = apply(120); });
    const auto serial_written = [&] {
        for (const nlohmann::json& r : report())
            if (r.is_object() && r.value("step", "") == "serial" && r.value("outcome", "") == "ok") return true;
        return false;
    };
    if (!eventually(serial_written, std::chrono::milliseconds(10))) {
        first.join();
        FAIL() << "no serial was written: " << killed.out << killed.err;
    }
    const pid_t pid = process_with(bench_dir());
    ASSERT_NE(pid, 0);
    ::kill(pid, SIGKILL);
    first.join();
    ASSERT_EQ(killed.status, -1) << "the run ended before it was killed";
    std::size_t started = 0;
    for (const nlohmann::json& r : report()) started += r.is_object() && r.value("record", "") == "unit-start" ? 1 : 0;
    EXPECT_EQ(started, 6u);
    const ToolResult again = apply();
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    const std::vector<std::string> serials = check_devices();
    EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), 6u);
    for (const std::string& s : serials) EXPECT_TRUE(s.starts_with("LINE7-")) << s;
    const ToolResult third = apply();
    EXPECT_EQ(third.status, 0);
    EXPECT_NE(third.out.find("skipped"), std::string::npos) << third.out;
}

// The records the report holds for the unit that started as `letter`.
std::vector<nlohmann::json> records_of(const std::vector<nlohmann::json>& report, const std::string& letter) {
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& r : report)
        if (r.is_object() && r.value("unit", "") == letter) found.push_back(r);
    return found;
}

// One unit's reserved-area writes fail, another is unplugged while the run goes on: each
// is reported failed at its step, and the two others pass. One unit at a time, and the
// unplug made here, in a few milliseconds: the third unit is plugged when the run chooses
// it and gone when its turn comes, after the whole recipe of the first and half of the
// second, however slow the machine. Unplugged once its own run has started, it could end
// first (a unit's recipe takes a fraction of a second) or be plugged again by its own
// restart step.
TEST_F(ApplyTest, AFaultOrAnUnplugStopsThatUnitOnly) {
    add_devices(4);
    ASSERT_EQ(on_bench({"bench", "fault", "E", "--command", "D4", "--count", "0"}).status, 0);
    ToolResult run;
    std::thread apply_run([&] { run = apply(0, {"--parallel", "1"}); });
    const auto run_started = [&] {
        for (const nlohmann::json& r : records_of(report(), "D"))
            if (r.value("record", "") == "unit-start") return true;
        return false;
    };
    if (!eventually(run_started, std::chrono::milliseconds(5))) {
        apply_run.join();
        FAIL() << "D never started: " << run.out << run.err;
    }
    sim::Bench::open(bench_dir()).unplug(3);  // F, the third device added
    apply_run.join();
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    std::map<std::string, std::string> failed_at;
    for (const nlohmann::json& r : report())
        if (r.value("record", "") == "unit") failed_at[r["unit"]] = r.value("failed_step", "");
    // Its letter may be another unit's by then (a restart gives the lowest free letters):
    // it fails before a step, which would have gone to that unit.
    EXPECT_EQ(failed_at, (std::map<std::string, std::string>{{"D", ""}, {"E", "fs_put"}, {"F", "start"}, {"G", ""}}))
        << nlohmann::json(records_of(report(), "F")).dump();
}

// A station takes the units plugged in while it runs; a unit it has done, plugged in
// again, is not done again; an interrupt ends it with its verdicts.
TEST_F(ApplyTest, TheStationDoesEachUnitPluggedInOnce) {
    ToolResult run;
    std::thread station = start_station(run);
    add_devices(2);
    if (!eventually([&] { return passed_units() >= 2; }, std::chrono::milliseconds(50))) {
        stop_station(station, SIGKILL);
        FAIL() << "the station passed fewer than two units: " << run.out << run.err;
    }
    ASSERT_EQ(on_bench({"bench", "replug", "D"}).status, 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop_station(station, SIGINT);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(passed_units(), 2u);
    EXPECT_EQ(check_devices(), sequence(2));
}

// While no device comes or goes the station sends the plugged devices nothing: it looks
// at them (`list`, an INQUIRY each) when it starts and again when one is plugged in.
TEST_F(ApplyTest, TheStationLooksAtTheDevicesOnlyWhenOneComesOrGoes) {
    ASSERT_EQ(on_bench({"bench", "add", "--model", "older", "--capacity", "4G"}).status, 0);  // not the recipe's
    const auto inquiries = [&] {
        const nlohmann::json trace = json({"bench", "trace", "D"});
        std::size_t n = 0;
        for (const auto& e : trace["entries"]) n += e.value("cdb", "").starts_with("12") ? 1 : 0;
        return n;
    };
    ToolResult run;
    std::thread station = start_station(run);
    if (!eventually([&] { return inquiries() > 0; }, std::chrono::milliseconds(20))) {
        stop_station(station, SIGKILL);
        FAIL() << "the station never looked at the plugged device: " << run.out << run.err;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::size_t looked = inquiries();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(inquiries(), looked) << "the station looked again while nothing changed";
    add_devices(1);
    const bool done = eventually([&] { return passed_units() >= 1; }, std::chrono::milliseconds(50));
    stop_station(station, done ? SIGINT : SIGKILL);
    ASSERT_TRUE(done) << "the station missed the unit plugged in: " << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_GT(inquiries(), looked);
}

// A device that shows only a CD-ROM unit gets no disk step: it is refused with the
// format command's own reason before it starts, and the other unit goes on.
TEST_F(ApplyTest, ADiskStepOnACdromOnlyDeviceIsRefusedBeforeTheUnitStarts) {
    add_devices(2);
    ASSERT_EQ(on_bench({"partition", "D", "--mode", "5", "--cdrom", "16"}).status, 0);
    ASSERT_EQ(on_bench({"bench", "replug", "D"}).status, 0);
    ASSERT_EQ(on_bench({"bench", "trace", "D", "--clear"}).status, 0);
    write_file("recipe.json", R"({"steps": [{"format": {"label": "DATA"}}]})");
    const ToolResult run = run_tool_process(
        ToolRun{{"--bench", bench_dir(), "apply", path("recipe.json"), "--all"}, {}, {}, 120}, scratch_.path());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    std::map<std::string, std::string> failed_at;
    for (const nlohmann::json& r : report())
        if (r.value("record", "") == "unit") failed_at[r["unit"]] = r.value("failed_step", "") + " " + r.value("error", "");
    EXPECT_EQ(failed_at["D"],
              "start drive D: a CD-ROM unit holds an image; only disk units are formatted (step format)");
    EXPECT_EQ(failed_at["E"], " ");
    EXPECT_EQ(on_bench({"bench", "trace", "D"}).out.find(" out "), std::string::npos);  // nothing written to D
}

TEST_F(ApplyTest, ADryRunPrintsEachUnitsCommandsAndChangesNothing) {
    add_devices(2);
    const nlohmann::json planned = json({"apply", path("recipe.json"), "--units", "E", "--dry-run"});
    ASSERT_EQ(planned["units"].size(), 1u);
    const nlohmann::json commands = planned["units"][0]["commands"];
    EXPECT_EQ(commands[0], "wqxtool partition E --mode 4 --public 64 --security 32 --cdrom 16 --hidden 4");
    EXPECT_EQ(commands[2], "wqxtool serial <unit> --set <serial>");
    EXPECT_EQ(json({"mode", "E"})["mode"], 0);
    EXPECT_FALSE(fs::exists(path("recipe.json.counter")));
    EXPECT_FALSE(fs::exists(path("recipe.json.report.jsonl")));
}

TEST_F(ApplyTest, ARecipeWithAnUnknownKeyTouchesNoUnit) {
    add_devices(1);
    write_file("recipe.json", R"({"steps": [{"format": {"label": "X", "colour": "red"}}]})");
    const ToolResult run = apply();
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("steps[0].format.colour: unknown key"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(path("recipe.json.report.jsonl")));
}

TEST_F(ApplyTest, APasswordTooLongIsRefusedBeforeAnyUnit) {
    add_devices(1);
    write_file("pw", "fifteen-bytes-x\n");
    const ToolResult run = apply();
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.find("fifteen"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("recipe.json.report.jsonl")));
}

}  // namespace
}  // namespace wqx::cli::test
