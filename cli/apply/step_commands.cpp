#include "apply/step_commands.h"

namespace wqx::cli::apply {

namespace {

std::vector<CommandLine> partition_commands(const Step& s, const StepLetters& l) {
    return {{"partition", l.any, "--mode", std::to_string(s.mode), "--public", s.public_size, "--security",
             s.security_size, "--cdrom", s.cdrom_size, "--hidden", s.hidden_size}};
}

std::vector<CommandLine> strings_commands(const Step& s, const StepLetters& l) {
    CommandLine c{"strings", l.any};
    if (s.manufacturer) c.insert(c.end(), {"--manufacturer", *s.manufacturer});
    if (s.product) c.insert(c.end(), {"--product", *s.product});
    return {c};
}

// The store's own preparation first when asked, then one put per file.
std::vector<CommandLine> put_commands(const Step& s, const StepLetters& l, const char* group, const char* prepare) {
    std::vector<CommandLine> commands;
    if (s.prepare) commands.push_back({group, prepare, l.any});
    for (const auto& file : s.files) commands.push_back({group, "put", l.any, file.string()});
    return commands;
}

std::vector<CommandLine> format_commands(const Step& s, const StepLetters& l) {
    CommandLine c{"format", l.disk};
    if (!s.label.empty()) c.insert(c.end(), {"--label", s.label});
    return {c};
}

}  // namespace

std::vector<CommandLine> step_commands(const Step& step, const StepLetters& l, const std::string& serial) {
    switch (step.kind) {
    case StepKind::Partition:
        return partition_commands(step, l);
    case StepKind::Iso:
        return {{"iso", l.cdrom, step.image.string()}};
    case StepKind::Serial:
        return {{"serial", l.any, "--set", serial}};
    case StepKind::Strings:
        return strings_commands(step, l);
    case StepKind::Password: {
        CommandLine c{"passwd", l.any, "--password-stdin"};
        if (!step.hint.empty()) c.insert(c.end(), {"--hint", step.hint});
        return {c};
    }
    case StepKind::Readonly:
        return {{"readonly", l.serial, std::to_string(step.lun), "on"}};
    case StepKind::Format:
        return format_commands(step, l);
    case StepKind::FsPut:
        return put_commands(step, l, "fs", "format");
    case StepKind::ZonePut:
        return put_commands(step, l, "zone", "init");
    case StepKind::Check:
        return {{"mode", l.any}, {"serial", l.any}};
    }
    return {};
}

bool restarts_device(StepKind kind) {
    return kind == StepKind::Partition || kind == StepKind::Iso || kind == StepKind::Serial ||
           kind == StepKind::Strings;
}

std::string command_text(const CommandLine& args) {
    std::string text = "wqxtool";
    for (const std::string& a : args) {
        const bool quote = a.empty() || a.find_first_of(" \t'\"\\$`") != std::string::npos;
        if (!quote) {
            text += " " + a;
            continue;
        }
        text += " '";
        for (const char c : a) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        text += "'";
    }
    return text;
}

}  // namespace wqx::cli::apply
