// The partition commands: the current mode and sizes, the mode change with its progress
// bar, the re-format of one region and the format of a whole unit.
#include <cstdint>
#include <map>
#include <string>

#include "command.h"
#include "confirm.h"
#include "commands/device_letter.h"
#include "commands/groups.h"
#include "commands/message_capture.h"
#include "commands/mount_guard.h"
#include "commands/partition_layout.h"
#include "errors.h"
#include "progress.h"
#include "size.h"
#include "wqx/access.h"
#include "wqx/codes.h"
#include "wqx/identity.h"
#include "wqx/partition.h"

namespace wqx::cli {

namespace {

// The end value of the progress bar: a progress message with wparam 5 becomes bar.update(5, 10).
constexpr std::uint64_t kProgressEnd = 10;

// The keys must match the names reformat_options accepts, since run_reformat looks the region up
// with at(), which throws on a missing key.
const std::map<std::string, int> kRegions = {
    {"independent", WQX_REGION_INDEPENDENT}, {"public", WQX_REGION_PUBLIC}, {"security", WQX_REGION_SECURITY}};

// Shared by the four commands; each one's option function binds only the fields it uses, and the
// rest keep these defaults. The sizes stay text until sectors_of parses them, and an omitted size
// is 0. The mode of -1 does not reach the library, because --mode is required.
struct PartitionArgs {
    std::string letter;
    int mode = -1;
    std::string public_size = "0", security_size = "0", cdrom_size = "0", hidden_size = "0";
    std::string region;
    std::string label;
    bool public_and_security = false;
    bool fat32_direct = false;
};

// Writes the document and the line before throwing, so a failed command still shows its code and
// message. Callers can count on it returning only for WQX_RESULT_SUCCESS.
void report(Context& ctx, unsigned code, const std::string& message) {
    const bool ok = code == WQX_RESULT_SUCCESS;
    ctx.out().document({{"ok", ok}, {"code", code}, {"message", message}});
    ctx.out().line(message);
    if (!ok) throw reported_failure(message);
}

void letter_option(CLI::App& command, PartitionArgs& a) {
    command.add_option("LETTER", a.letter, "drive letter of one of the device's units")->required();
}

void run_mode(Context& ctx, const PartitionArgs& a) {
    const PartitionLayout layout = read_layout(unit_letter(a.letter));
    nlohmann::json doc = layout_document(layout);
    doc["write_protect"] = layout.write_protect;
    ctx.out().document(doc);
    ctx.out().line("mode " + std::to_string(layout.mode) + ": " + doc["mode_text"].get<std::string>());
    for (const std::string& line : size_lines(layout)) ctx.out().line(line);
}

// What each layout holds, which sizes it takes and which region takes the rest.
const char kModesHelp[] =
    "Modes (the reserved area of --hidden comes off the device first; \"the rest\" is what the other\n"
    "regions leave of what remains):\n"
    "  0  Initialize: one disk unit, all public. Takes no size.\n"
    "  1  Mode-A: one disk unit, public (--public) and security, which takes the rest.\n"
    "  2  Mode-B: two units: a CD-ROM unit, which takes the rest, and a public disk (--public).\n"
    "  3  Mode-C: two units: an independent public disk, which takes the rest, and a disk of public\n"
    "     (--public) and security (--security).\n"
    "  4  Mode-D: two units: a CD-ROM unit, which takes the rest, and a disk of public (--public) and\n"
    "     security (--security).\n"
    "  5  Mode-E: one CD-ROM unit over the whole device. Takes no size.\n"
    "Sizes that together exceed the device are scaled down in proportion (--security in mode 1 and\n"
    "--cdrom in modes 2 to 4 count only in that); a warning names every size not applied as given.\n"
    "The disk regions are formatted; a CD-ROM unit is loaded with iso.";

void partition_options(CLI::App& command, PartitionArgs& a) {
    command.footer(kModesHelp);
    letter_option(command, a);
    command.add_option("--mode", a.mode, "the layout: 0 Initialize, 1 Mode-A ... 5 Mode-E (below)")
        ->required()
        ->check(WholeNumber(0, WQX_MODE_COUNT - 1));
    command.add_option("--public", a.public_size, "public partition (MB, or a size with a unit)");
    command.add_option("--security", a.security_size, "security partition (MB)");
    command.add_option("--cdrom", a.cdrom_size, "CD-ROM unit or independent disk (MB)");
    command.add_option("--hidden", a.hidden_size, "reserved (hidden) area (MB); 0 for none");
}

// Turns a size option into sectors; a plain number counts megabytes, so "40" is 40 * 2048 = 81920
// sectors. The range is checked in 64 bits before the cast, which would otherwise drop the high
// bits and pass on a much smaller size.
std::uint32_t sectors_of(const std::string& text, const char* what) {
    const std::uint64_t sectors = parse_size(text, PlainUnit::Megabytes);
    if (sectors > UINT32_MAX) throw usage_error(std::string(what) + " is larger than 2 TiB");
    return static_cast<std::uint32_t>(sectors);
}

// The newer controllers give the security disk of these modes the installation's
// default password, whatever password it had.
bool gets_default_password(int mode, bool newer) {
    return newer && (mode == WQX_MODE_PUBLIC_SECURITY || mode == WQX_MODE_PUBLIC_PUBLIC_SECURITY ||
                     mode == WQX_MODE_CDROM_PUBLIC_SECURITY);
}

const char kDefaultPasswordWarning[] =
    "the security disk's password is now the installation's default password (the setting "
    "WQX_DEFAULT_PASSWORD, see docs/settings.md); set your own with passwd";

// A successful change with the layout it left: the sizes it applied, and a warning for
// each region the host will find empty or without a volume, for each size it did not
// apply as asked, and for a password it replaced.
void report_applied(Context& ctx, const PartitionLayout& requested, const PartitionLayout& layout, bool newer,
                    const char* message) {
    std::vector<std::string> warnings = unusable_regions(layout);
    for (std::string& w : changed_sizes(requested, layout)) warnings.push_back(std::move(w));
    if (gets_default_password(layout.mode, newer)) warnings.emplace_back(kDefaultPasswordWarning);
    nlohmann::json doc = layout_document(layout);
    doc.update({{"ok", true}, {"code", WQX_RESULT_SUCCESS}, {"message", message}, {"warnings", warnings}});
    ctx.out().document(doc);
    ctx.out().line(message);
    for (const std::string& line : size_lines(layout)) ctx.out().line(line);
    if (layout.total == 0) ctx.out().diagnostic("warning: the new layout could not be read back");
    for (const std::string& w : warnings) ctx.out().diagnostic("warning: " + w);
}

bool newer_controller(char letter) {
    WqxDiskIdentity id{};
    return GetDiskIdentity(letter, &id) != 0 && id.IsNewController != 0;
}

void run_partition(Context& ctx, const PartitionArgs& a) {
    const char letter = unit_letter(a.letter);
    require_unmounted(ctx, letter);
    PartitionLayout requested;
    requested.mode = a.mode;
    requested.public_size = sectors_of(a.public_size, "--public");
    requested.security_size = sectors_of(a.security_size, "--security");
    requested.independent_size = sectors_of(a.cdrom_size, "--cdrom");
    const std::uint32_t hidden = sectors_of(a.hidden_size, "--hidden");
    const std::string serial = device_serial(letter);
    const bool newer = newer_controller(letter);
    confirm_destruction(ctx, letter,
                        "repartition the device into mode " + std::to_string(a.mode) +
                            " and format every region, DESTROYING every file of every unit");
    unsigned code = 0;
    {
        ProgressBar bar = ProgressBar::on_stderr(ctx.out(), "partition");
        // The mode change posts its progress and pumps this thread's messages itself:
        // the bar moves from the pump.
        const MessageCapture progress([&bar](const PostedMessage& m) {
            if (m.message == WM_TASK_PROGRESS) bar.update(m.wparam, kProgressEnd);
        });
        code = SetDiskCurrentMode(requested.public_size, requested.security_size, requested.independent_size, hidden,
                                  a.mode, letter, progress.window());
    }
    const char* message = GetPartitionResultText(code);
    if (code == WQX_RESULT_SUCCESS) {
        report_applied(ctx, requested, layout_after_change(letter, serial), newer, message);
    } else {
        report(ctx, code, message);
    }
}

void reformat_options(CLI::App& command, PartitionArgs& a) {
    letter_option(command, a);
    command.add_option("REGION", a.region, "independent, public or security")
        ->required()
        ->check(CLI::IsMember({"independent", "public", "security"}));
}

void run_reformat(Context& ctx, const PartitionArgs& a) {
    const char letter = unit_letter(a.letter);
    require_unmounted(ctx, letter);
    confirm_destruction(ctx, letter, "format the " + a.region + " region, DESTROYING its files");
    const auto code = static_cast<unsigned>(ReFormatPartition(letter, kRegions.at(a.region)));
    report(ctx, code, GetReFormatResultText(static_cast<int>(code)));
}

void format_options(CLI::App& command, PartitionArgs& a) {
    letter_option(command, a);
    auto* label = command.add_option("--label", a.label,
                                     "volume label: at most 11 characters, stored in upper case; characters FAT "
                                     "cannot hold are refused");
    auto* direct =
        command.add_flag("--fat32-direct", a.fat32_direct, "FAT32 through the direct sector path (FormatFat32Direct)");
    // Excludes the other two options because FormatPublicAndSecurity takes only the letter: a
    // label or a choice of path would be silently ignored.
    command
        .add_flag("--public-and-security", a.public_and_security,
                  "format the public view and, with a password set, the security view too: DESTROYS both views' "
                  "files")
        ->excludes(label)
        ->excludes(direct);
}

// Why a format wrote nothing (or not all): a key for scripts and a text for people.
struct FormatFailure {
    const char* reason;
    const char* text;
};
// Needs a row for each outcome of FormatLabelledVolume other than WQX_UNIT_FORMATTED, because
// run_format uses at(), which throws on an outcome that is not listed. The reason strings are
// output that scripts may match on, so renaming one changes the interface.
const std::map<int, FormatFailure> kFormatFailures = {
    {WQX_UNIT_NOT_OPENED, {"not-opened", "the unit could not be opened"}},
    {WQX_UNIT_CDROM, {"cdrom-unit", "a CD-ROM unit holds an image; only disk units are formatted"}},
    {WQX_UNIT_NO_CAPACITY, {"no-capacity", "the unit reports no capacity (no medium, or a view of no sectors)"}},
    {WQX_UNIT_TOO_SMALL, {"too-small", "the unit is too small to hold a FAT volume; nothing was written"}},
    {WQX_UNIT_BAD_LABEL, {"bad-label", "FAT cannot store that volume label; nothing was written"}},
    {WQX_UNIT_WRITE_REFUSED, {"write-refused", "the unit refused a write; the volume may be partly written"}},
};

void run_format(Context& ctx, const PartitionArgs& a) {
    const char letter = unit_letter(a.letter);
    require_unmounted(ctx, letter);
    if (a.public_and_security) {
        refuse_cdrom_unit(letter);
        confirm_destruction(ctx, letter, "format the public and the security view, DESTROYING their files");
        const bool formatted = FormatPublicAndSecurity(letter) != 0;
        report(ctx, formatted ? WQX_RESULT_SUCCESS : WQX_RESULT_FAIL, formatted ? "Format Success" : "Format Fail");
        return;
    }
    confirm_destruction(ctx, letter, "format the whole unit as one disk, DESTROYING everything it shows");
    const int outcome = a.fat32_direct ? FormatLabelledVolumeFat32Direct(letter, a.label.c_str())
                                       : FormatLabelledVolume(letter, a.label.c_str());
    if (outcome == WQX_UNIT_FORMATTED) {
        report(ctx, WQX_RESULT_SUCCESS, "Format Success");
        return;
    }
    const FormatFailure& failure = kFormatFailures.at(outcome);
    ctx.out().document(
        {{"ok", false}, {"code", WQX_RESULT_FAIL}, {"message", "Format Fail"}, {"reason", failure.reason}});
    ctx.out().line("Format Fail");
    const std::string why = std::string(1, letter) + ": " + failure.text;
    if (!ctx.out().json()) ctx.out().diagnostic(why);
    throw reported_failure(why);
}

constexpr CommandEntry<PartitionArgs> kPartitionCommands[] = {
    {"mode", "the partition mode and its sizes", Needs::Devices, letter_option, run_mode},
    {"partition",
     "repartition into a mode and format every region; prints the result text, and warns about sizes not "
     "applied as given and, for modes 1, 3 and 4 on the newer controllers, about the default password "
     "(WQX_DEFAULT_PASSWORD) the security disk now has",
     Needs::Devices, partition_options, run_partition},
    {"reformat", "format one region of the current layout; prints the result text", Needs::Devices, reformat_options,
     run_reformat},
    {"format", "format the whole unit as one disk: DESTROYS everything the unit shows", Needs::Devices, format_options,
     run_format},
};

}  // namespace

void add_partition_group(Registrar& registrar) { add_commands(registrar, registrar.app(), kPartitionCommands); }

}  // namespace wqx::cli
