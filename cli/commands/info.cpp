// `info`: what the library tells about the device behind a drive letter. Each subsystem of
// the library contributes one section of kSections.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "commands/device_letter.h"
#include "commands/groups.h"
#include "commands/partition_layout.h"
#include "errors.h"
#include "wqx/access.h"
#include "wqx/identity.h"
#include "wqx/partition.h"
#include "wqx/security.h"

namespace wqx::cli {

namespace {

// The fields of one section go into the JSON document and its lines into the text.
struct InfoReport {
    nlohmann::json doc = nlohmann::json::object();
    std::vector<std::string> lines;

    void add(const std::string& label, const std::string& text) { lines.push_back(label + ": " + text); }
};

using InfoSection = void (*)(char letter, InfoReport& report);

std::string hex_word(std::uint16_t value) {
    char text[5] = {};
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

void identity_section(char letter, InfoReport& r) {
    char serial[WQX_SERIAL_BUFFER] = {};
    GetSerialNumber(serial, letter);
    std::uint16_t vid = 0, pid = 0;
    GetVidPid(letter, &vid, &pid);
    const std::string text(serial, strnlen(serial, sizeof serial));
    r.doc["serial"] = text;
    r.doc["vid"] = hex_word(vid);
    r.doc["pid"] = hex_word(pid);
    r.doc["version"] = GetVersionCode();
    r.add("serial", text);
    r.add("usb ids", hex_word(vid) + ":" + hex_word(pid));
    WqxDiskIdentity identity{};
    if (GetDiskIdentity(letter, &identity) != 0 && identity.CidRead != 0) {
        r.doc["manufacturer"] = identity.Vendor;
        r.doc["product"] = identity.Product;
        r.add("usb strings", std::string(identity.Vendor) + " / " + identity.Product);
    }
    r.add("version", GetVersionCode());
}

void controller_section(char letter, InfoReport& r) {
    WqxDiskIdentity identity{};
    GetDiskIdentity(letter, &identity);
    const std::string model(identity.Model, strnlen(identity.Model, sizeof identity.Model));
    r.doc["model"] = model;
    r.doc["family"] = identity.FamilyCode;
    r.doc["newer_controller"] = identity.IsNewController != 0;
    r.add("model", (model.empty() ? std::string("unnamed") : model) + ", family " +
                       std::to_string(identity.FamilyCode) +
                       (identity.IsNewController != 0 ? " (newer controller)" : " (older controller)"));
}

void security_section(char letter, InfoReport& r) {
    const bool password = IsPasswordSet(letter) != 0;
    const bool open = GetLoginStatus(letter) != 0;
    r.doc["password_set"] = password;
    r.doc["login_open"] = open;
    r.add("password", password ? "set" : "none");
    r.add("security disk", open ? "open" : "closed");
}

void partition_section(char letter, InfoReport& r) {
    const PartitionLayout l = read_layout(letter);
    r.doc.update(layout_document(l));
    r.add("partition mode", std::to_string(l.mode) + " (" + GetPartitionModeText(l.mode) + ")");
    char sizes[160];
    std::snprintf(sizes, sizeof sizes, "total %.2f, public %.2f, security %.2f, independent %.2f, reserved %.2f",
                  l.total / 2048.0, l.public_size / 2048.0, l.security_size / 2048.0, l.independent_size / 2048.0,
                  l.reserved / 2048.0);
    r.add("partition sizes (MB)", sizes);
}

constexpr InfoSection kSections[] = {
    identity_section,
    controller_section,
    security_section,
    partition_section,
};

struct InfoArgs {
    std::string letter;
};

void info_options(CLI::App& command, InfoArgs& a) {
    command.add_option("LETTER", a.letter, "drive letter of one of the device's units")->required();
}

void run_info(Context& ctx, const InfoArgs& a) {
    const char letter = unit_letter(a.letter);
    InfoReport report;
    report.doc["letter"] = std::string(1, letter);
    for (const InfoSection section : kSections) section(letter, report);
    ctx.out().document(report.doc);
    for (const auto& line : report.lines) ctx.out().line(line);
}

constexpr CommandEntry<InfoArgs> kInfoCommands[] = {
    {"info", "serial, USB ids, controller model and family, partition mode, login state, version code", Needs::Devices,
     info_options, run_info},
};

}  // namespace

void add_info_group(Registrar& registrar) { add_commands(registrar, registrar.app(), kInfoCommands); }

}  // namespace wqx::cli
