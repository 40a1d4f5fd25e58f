// The partition commands: the current mode and sizes, the mode change with its progress
// bar, the re-format of one region and the format of a whole unit.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "command.h"
#include "commands/device_letter.h"
#include "commands/groups.h"
#include "errors.h"
#include "host/headless_messages.h"
#include "host/host.h"
#include "partition/format_run.h"
#include "progress.h"
#include "size.h"
#include "wqx/codes.h"
#include "wqx/partition.h"

namespace wqx::cli {

namespace {

constexpr WQX_HWND kWindow = 1;
constexpr std::uint64_t kProgressEnd = 10;

// The console's texts for the results.
const std::map<unsigned, const char*> kPartitionTexts = {
    {WQX_RESULT_FAIL, "Partition fail"},
    {WQX_RESULT_SUCCESS, "Partition success, Please re-plug device!!"},
    {WQX_RESULT_MODE_NOT_SUPPORTED, " The Mode Not Support, please choose again"},
    {WQX_RESULT_DISK_NOT_OPENED, " The Disk can't open, please choose Disk again"},
    {WQX_RESULT_RESERVED_TOO_LARGE, " The Reserve Area over size, please resize again"},
    {WQX_RESULT_WRITE_PROTECTED, " The Disk Write Protect, please un-writeprotect and try again"},
};
const std::map<unsigned, const char*> kReformatTexts = {
    {WQX_RESULT_SUCCESS, "Re-Format success, please re-plug device"},
    {WQX_RESULT_WRITE_PROTECTED, "Device is Write-Protect, please un-lock first"},
    {WQX_RESULT_REGION_NOT_PRESENT, "This Deice not support your selection, please select another one"},
};
constexpr char kReformatFail[] = "Re-Format Fail";
const std::map<std::string, int> kRegions = {
    {"independent", WQX_REGION_INDEPENDENT}, {"public", WQX_REGION_PUBLIC}, {"security", WQX_REGION_SECURITY}};

struct PartitionArgs {
    std::string letter;
    int mode = -1;
    std::string public_size = "0", security_size = "0", cdrom_size = "0", hidden_size = "0";
    std::string region;
    std::string label;
    bool public_and_security = false;
};

void report(Context& ctx, unsigned code, const std::string& message) {
    const bool ok = code == WQX_RESULT_SUCCESS;
    ctx.out().document({{"ok", ok}, {"code", code}, {"message", message}});
    ctx.out().line(message);
    if (!ok) throw reported_failure(message);
}

std::string megabytes(std::uint32_t sectors) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(sectors) / 2048.0);
    return text;
}

void letter_option(CLI::App& command, PartitionArgs& a) {
    command.add_option("LETTER", a.letter, "drive letter of one of the device's units")->required();
}

void run_mode(Context& ctx, const PartitionArgs& a) {
    const char letter = unit_letter(a.letter);
    std::uint32_t total = 0, pub = 0, sec = 0, ind = 0, reserved = 0;
    std::uint8_t wp = 0;
    const int mode = GetDiskCurrentMode(&total, &pub, &sec, &ind, &reserved, &wp, letter);
    const char* text = GetPartitionModeText(mode);
    ctx.out().document({{"mode", mode}, {"text", text}, {"total", total}, {"public", pub}, {"security", sec},
                        {"independent", ind}, {"reserved", reserved}, {"write_protect", wp}});
    ctx.out().line("mode " + std::to_string(mode) + ": " + text);
    const std::pair<const char*, std::uint32_t> sizes[] = {
        {"total", total}, {"public", pub}, {"security", sec}, {"independent", ind}, {"reserved", reserved}};
    for (const auto& [name, value] : sizes)
        ctx.out().line(std::string(name) + ": " + std::to_string(value) + " sectors (" + megabytes(value) + " MB)");
}

void partition_options(CLI::App& command, PartitionArgs& a) {
    letter_option(command, a);
    command.add_option("--mode", a.mode, "0 Initialize, 1 Mode-A ... 5 Mode-E")->required()->check(
        CLI::NonNegativeNumber);
    command.add_option("--public", a.public_size, "public partition (MB, or a size with a unit)");
    command.add_option("--security", a.security_size, "security partition (MB)");
    command.add_option("--cdrom", a.cdrom_size, "CD-ROM unit or independent disk (MB)");
    command.add_option("--hidden", a.hidden_size, "reserved (hidden) area (MB); 0 for none");
}

std::uint32_t sectors_of(const std::string& text, const char* what) {
    const std::uint64_t sectors = parse_size(text, PlainUnit::Megabytes);
    if (sectors > UINT32_MAX) throw usage_error(std::string(what) + " is larger than 2 TiB");
    return static_cast<std::uint32_t>(sectors);
}

// The mode change posts its progress and pumps this thread's messages itself: the bar
// moves from the pump.
class ProgressQueue {
public:
    ProgressQueue(host::Host& host, ProgressBar& bar) : host_(host) {
        queue_.set_handler(kWindow, [&bar](const host::PostedMessage& m) {
            if (m.message == WM_TASK_PROGRESS) bar.update(m.wparam, kProgressEnd);
        });
        host_.set_messages(&queue_);
    }
    ~ProgressQueue() { host_.set_messages(nullptr); }
    ProgressQueue(const ProgressQueue&) = delete;
    ProgressQueue& operator=(const ProgressQueue&) = delete;

private:
    host::Host& host_;
    host::HeadlessMessages queue_;
};

void run_partition(Context& ctx, const PartitionArgs& a) {
    const char letter = unit_letter(a.letter);
    const std::uint32_t pub = sectors_of(a.public_size, "--public");
    const std::uint32_t sec = sectors_of(a.security_size, "--security");
    const std::uint32_t ind = sectors_of(a.cdrom_size, "--cdrom");
    const std::uint32_t hidden = sectors_of(a.hidden_size, "--hidden");
    unsigned code = 0;
    {
        ProgressBar bar = ProgressBar::on_stderr(ctx.out(), "partition");
        ProgressQueue queue(ctx.host(), bar);
        code = SetDiskCurrentMode(pub, sec, ind, hidden, a.mode, letter, kWindow);
    }
    const auto text = kPartitionTexts.find(code);
    report(ctx, code, text != kPartitionTexts.end() ? text->second : "Partition fail");
}

void reformat_options(CLI::App& command, PartitionArgs& a) {
    letter_option(command, a);
    command.add_option("REGION", a.region, "independent, public or security")
        ->required()
        ->check(CLI::IsMember({"independent", "public", "security"}));
}

void run_reformat(Context& ctx, const PartitionArgs& a) {
    const char letter = unit_letter(a.letter);
    const auto code = static_cast<unsigned>(ReFormatPartition(letter, kRegions.at(a.region)));
    const auto text = kReformatTexts.find(code);
    report(ctx, code, text != kReformatTexts.end() ? text->second : kReformatFail);
}

void format_options(CLI::App& command, PartitionArgs& a) {
    letter_option(command, a);
    auto* label = command.add_option("--label", a.label,
                                     "volume label: at most 11 characters, stored in upper case; characters FAT "
                                     "cannot hold are refused");
    command
        .add_flag("--public-and-security", a.public_and_security,
                   "format the public view and, with a password set, the security view too: DESTROYS both views' "
                   "files")
        ->excludes(label);
}

int format_unit(char letter, const PartitionArgs& a) {
    if (a.public_and_security) return FormatPublicAndSecurity(letter);
    if (!a.label.empty()) return FormatVolumeWithLabel(letter, a.label.c_str());
    return partition::FormatUnit(letter, "");
}

void run_format(Context& ctx, const PartitionArgs& a) {
    const char letter = unit_letter(a.letter);
    const int result = format_unit(letter, a);
    report(ctx, result == 1 ? WQX_RESULT_SUCCESS : WQX_RESULT_FAIL, result == 1 ? "Format Success" : "Format Fail");
}

constexpr CommandEntry<PartitionArgs> kPartitionCommands[] = {
    {"mode", "the partition mode and its sizes", Needs::Devices, letter_option, run_mode},
    {"partition", "repartition into a mode and format every region; prints the result text", Needs::Devices,
     partition_options, run_partition},
    {"reformat", "format one region of the current layout; prints the result text", Needs::Devices,
     reformat_options, run_reformat},
    {"format", "format the whole unit as one disk: DESTROYS everything the unit shows", Needs::Devices,
     format_options, run_format},
};

}  // namespace

void add_partition_group(Registrar& registrar) { add_commands(registrar, registrar.app(), kPartitionCommands); }

}  // namespace wqx::cli
