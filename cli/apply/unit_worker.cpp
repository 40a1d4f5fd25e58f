#include "apply/unit_worker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <thread>

#include "apply/tool_call.h"
#include "apply/serial_pattern.h"
#include "apply/step_commands.h"
#include "apply/unit_checks.h"

namespace wqx::cli::apply {

namespace {

using Clock = std::chrono::steady_clock;

// How long a restarted device may take to come back, and how often it is looked for.
constexpr auto kComeBack = std::chrono::seconds(20);
constexpr auto kLookAgain = std::chrono::milliseconds(50);

// UTC, to the millisecond: "2026-12-31T19:26:00.123Z".
std::string iso_time(std::chrono::system_clock::time_point at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

// A copy of a password line that is wiped when it goes.
struct WipedText {
    std::string text;
    ~WipedText() {
        volatile char* p = text.data();
        for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    }
};

class Worker {
public:
    Worker(RunShared& run, const DeviceView& device, std::size_t line)
        : run_(run), device_(device), line_(line), letter_(1, device.first_letter()) {}

    UnitResult go(const std::string& refusal);

private:
    std::string step(const Step& s);
    std::string run_commands(const Step& s, const std::string& serial, const std::string& input);
    std::string serial_for(const Step& s, std::string& serial);
    std::string set_password(const Step& s);
    std::string restart();
    std::string look_again();
    void event(nlohmann::json e);
    UnitResult finish(bool passed, const nlohmann::json& steps, const std::string& failed_step = {},
                      const std::string& error = {});
    StepLetters letters() const;

    RunShared& run_;
    DeviceView device_;
    std::size_t line_;
    std::string letter_;  // the unit's name in the report and on the board: its first letter
    Expected expected_;
};

StepLetters Worker::letters() const {
    const auto text = [](char c) { return c == 0 ? std::string() : std::string(1, c); };
    return {text(device_.first_letter()), text(device_.disk_letter()), text(device_.cdrom_letter()), device_.serial};
}

void Worker::event(nlohmann::json e) {
    e["unit"] = letter_;
    e["serial"] = device_.serial;
    run_.board.update(line_, e);
}

std::string Worker::run_commands(const Step& s, const std::string& serial, const std::string& input) {
    for (const CommandLine& command : step_commands(s, letters(), serial)) {
        // A unit the host gave no letter (all 26 taken) leaves its place in the command empty.
        if (std::find(command.begin(), command.end(), std::string()) != command.end())
            return command_text(command) + ": the device shows no unit of the kind this step needs with a drive letter";
        const ChildResult result = call_tool(run_.tool.command(command), input);
        if (result.status != 0) return command_text(command) + ": " + result.failure();
        if (s.kind == StepKind::Partition) expected_.layout = applied_layout(result.document());
    }
    return {};
}

// A unit whose serial is already one of the pattern's got it from an earlier run of the
// recipe: it keeps it, so a re-run draws no second serial for it.
std::string Worker::serial_for(const Step& s, std::string& serial) {
    const SerialPattern pattern(s.pattern);
    if (pattern.matches(device_.serial)) {
        serial = device_.serial;
        return {};
    }
    serial = pattern.expand(run_.date, run_.counter->draw());
    return serial.empty() ? "the next serial of the pattern is longer than 30 characters" : std::string();
}

// The unit has no password yet, or (an earlier run left it half done) the recipe's own:
// the old password is tried empty first, then as the recipe's.
std::string Worker::set_password(const Step& s) {
    const std::string_view password = run_.password->view();
    WipedText input;
    input.text.reserve(2 * password.size() + 2);
    input.text.append("\n").append(password).append("\n");
    const std::string first = run_commands(s, {}, input.text);
    if (first.empty()) return {};
    input.text.insert(0, password);
    return run_commands(s, {}, input.text).empty() ? std::string() : first;
}

// What the commands ask a person to do ("please re-plug device"): on a bench its re-plug,
// on this machine the device's restart.
std::string Worker::restart() {
    const std::string letter(1, device_.first_letter());
    const ChildResult restarted = call_tool(
        run_.tool.command(run_.tool.bench ? CommandLine{"bench", "replug", letter} : CommandLine{"restart", letter}));
    if (restarted.status != 0) return "restart: " + restarted.failure();
    // A bench's re-plug prints the device as it came back: nothing to look for.
    if (auto back = run_.tool.bench ? as_on_bench(device_, restarted.document()) : std::nullopt) {
        device_ = std::move(*back);
        return {};
    }
    const auto until = Clock::now() + kComeBack;
    while (Clock::now() < until) {
        if (auto found = locate(run_.tool, device_)) {
            device_ = std::move(*found);
            return {};
        }
        std::this_thread::sleep_for(kLookAgain);
    }
    return "the device with serial " + device_.serial + " did not come back after its restart";
}

std::string Worker::step(const Step& s) {
    if (s.kind == StepKind::Check) return check_unit(run_.recipe, run_.tool, device_, expected_);
    if (s.kind == StepKind::Password) return set_password(s);
    std::string serial;
    if (s.kind == StepKind::Serial) {
        if (std::string why = serial_for(s, serial); !why.empty()) return why;
        expected_.serial = serial;
        if (serial == device_.serial) return {};
        if (run_.claim) run_.claim(serial);
    }
    if (std::string why = run_commands(s, serial, {}); !why.empty()) return why;
    if (!serial.empty()) device_.serial = serial;
    return restarts_device(s.kind) ? restart() : std::string();
}

// The letters the run chose the unit by may have gone to another device since (it was
// unplugged, and a restart gave them away): the unit's steps go to its letters of now. On
// a bench the look sends the devices nothing; elsewhere it would wait for every device
// the other workers hold, and the letters stay those of the choice.
std::string Worker::look_again() {
    if (device_.bench_id == 0) return {};
    auto now = locate(run_.tool, device_);
    if (!now) return "the device with serial " + device_.serial + " is no longer plugged";
    device_ = std::move(*now);
    return {};
}

UnitResult Worker::finish(bool passed, const nlohmann::json& steps, const std::string& failed_step,
                          const std::string& error) {
    nlohmann::json record{{"record", "unit"}, {"unit", letter_}, {"result", passed ? "passed" : "failed"},
                          {"steps", steps}};
    if (auto now = locate(run_.tool, device_)) device_ = std::move(*now);
    record["after"] = identity_of(device_);
    nlohmann::json done{{"event", "done"}, {"result", passed ? "passed" : "failed"}};
    if (!passed) {
        record["failed_step"] = failed_step;
        record["error"] = error;
        done["failed_step"] = failed_step;
        done["error"] = error;
    }
    run_.report.write(record);
    event(done);
    return {passed, false, device_.serial};
}

UnitResult Worker::go(const std::string& refusal) {
    run_.report.write({{"record", "unit-start"}, {"unit", letter_}, {"before", identity_of(device_)},
                       {"start", iso_time(std::chrono::system_clock::now())}});
    nlohmann::json steps = nlohmann::json::array();
    if (!refusal.empty()) return finish(false, steps, "start", refusal);
    if (const Step* s = run_.recipe.find(StepKind::Serial);
        s != nullptr && SerialPattern(s->pattern).matches(device_.serial) && run_.report.passed(device_.serial)) {
        event({{"event", "done"}, {"result", "skipped"}});
        return {true, true, device_.serial};
    }
    if (std::string why = look_again(); !why.empty()) return finish(false, steps, "start", why);
    const std::size_t count = run_.recipe.steps.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Step& s = run_.recipe.steps[i];
        event({{"event", "step"}, {"step", s.name}, {"index", i}, {"percent", i * 100 / count}});
        const auto wall = std::chrono::system_clock::now();
        const auto start = Clock::now();
        const std::string error = step(s);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        nlohmann::json record{{"record", "step"}, {"unit", letter_},  {"serial", device_.serial}, {"step", s.name},
                              {"index", i},       {"start", iso_time(wall)}, {"seconds", seconds},
                              {"outcome", error.empty() ? "ok" : "failed"}};
        if (!error.empty()) record["error"] = error;
        run_.report.write(record);
        steps.push_back({{"step", s.name}, {"start", iso_time(wall)}, {"seconds", seconds},
                         {"outcome", error.empty() ? "ok" : "failed"}});
        if (!error.empty()) return finish(false, steps, s.name, error);
    }
    return finish(true, steps);
}

}  // namespace

nlohmann::json identity_of(const DeviceView& device) {
    nlohmann::json letters = nlohmann::json::array(), units = nlohmann::json::array();
    for (const UnitView& u : device.units) {
        letters.push_back(std::string(1, u.letter));
        units.push_back({{"letter", std::string(1, u.letter)}, {"type", u.cdrom ? "cdrom" : "disk"}});
    }
    return {{"serial", device.serial}, {"model", device.model}, {"letters", letters}, {"units", units}};
}

UnitResult run_unit(RunShared& run, const DeviceView& device, std::size_t line, const std::string& refusal) {
    return Worker(run, device, line).go(refusal);
}

}  // namespace wqx::cli::apply
