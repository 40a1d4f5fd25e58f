// The retry limit and the volume utilities: the password check that wipes, the
// counter, erase, the security partition set-up, the public disk's format and the
// partition sizes.
#include <cstdint>
#include <string>

#include "command.h"
#include "confirm.h"
#include "commands/device_letter.h"
#include "commands/groups.h"
#include "commands/mount_guard.h"
#include "errors.h"
#include "password.h"
#include "progress.h"
#include "size.h"
#include "wqx/codes.h"
#include "wqx/partition.h"
#include "wqx/security.h"

namespace wqx::cli {

namespace {

constexpr std::uint64_t kSizeUnit = 1024;  // sectors of the library's 1,024-sector units

struct VolumeArgs {
    std::string letter;
    bool password_stdin = false;
    unsigned limit = 0;
    std::string size;
    // Empty when not given; a sizes command needs at least one of them.
    std::string cdrom, reserved, hex;
};

// Prints the document and the line before throwing, so a failed command still gives its code and
// message.
void report(Context& ctx, bool ok, int code, const std::string& message) {
    ctx.out().document({{"ok", ok}, {"code", code}, {"message", message}});
    ctx.out().line(message);
    if (!ok) throw reported_failure(message);
}

void letter_option(CLI::App& command, VolumeArgs& a) {
    command.add_option("LETTER", a.letter, "drive letter of one of the device's units")->required();
}

std::uint8_t retry_count(char letter) {
    std::uint8_t count = 0;
    // An unreadable record throws here, so a returned 0 can only mean that there is no limit.
    if (GetPasswordRetryCount(&count, letter) == 0) throw failed("the security record cannot be read");
    return count;
}

void verify_options(CLI::App& command, VolumeArgs& a) {
    letter_option(command, a);
    command.add_option("--limit", a.limit, "attempts a correct password allows from now on (0: no limit)")
        ->required()
        ->check(WholeNumber(0, 255));
    add_password_stdin_option(command, a.password_stdin);
}

// Tells a progress bar of the tool how far a long overwrite has come.
void update_bar(void* context, std::uint64_t done, std::uint64_t total) {
    static_cast<ProgressBar*>(context)->update(done, total);
}

// A wrong password wipes when it leaves a single attempt: with a password set and the
// counter at 2, or at 1 after a wipe that failed.
bool wrong_password_wipes(char letter) {
    std::uint8_t left = 0;
    return IsPasswordSet(letter) != 0 && GetPasswordRetryCount(&left, letter) != 0 && (left == 1 || left == 2);
}

void run_verify(Context& ctx, const VolumeArgs& a) {
    const char letter = unit_letter(a.letter);
    require_unmounted(ctx, letter);
    // Scripts ask nothing, so they do not read the counter here either.
    if (asks_first(ctx) && wrong_password_wipes(letter)) {
        confirm_destruction(ctx, letter,
                            "check a password that, if wrong, DESTROYS the security partition and the reserved "
                            "area's files");
    }
    auto reader = PasswordReader::for_command(a.password_stdin);
    const Secret password = reader.read("Password: ");
    const bool had_password = IsPasswordSet(letter) != 0;
    int result = 0;
    {
        ProgressBar bar = ProgressBar::on_stderr(ctx.out(), "wipe");
        result = VerifyPasswordWithRetryProgress(static_cast<std::uint8_t>(a.limit), password.c_str(), letter,
                                                 update_bar, &bar);
    }
    std::uint8_t left = 0;
    GetPasswordRetryCount(&left, letter);
    // The library answers 1 after a wipe too; the cleared password tells them apart. Only
    // a wipe leaves the counter at its last attempt: a failed one answers 0.
    const bool wiped = result != 0 && had_password && IsPasswordSet(letter) == 0;
    const bool wipe_failed = result == 0 && had_password && left == 1;
    const bool ok = result != 0 && !wiped;
    const std::string message = wiped         ? "Wrong password: the security partition was wiped"
                                : wipe_failed ? "Wrong password: the wipe failed, the next check wipes again"
                                : ok          ? "Password correct"
                                              : "Wrong password";
    ctx.out().document({{"ok", ok}, {"code", result}, {"wiped", wiped}, {"retries", left}, {"message", message}});
    ctx.out().line(message);
    if (!ok) throw reported_failure(message);
}

void run_retries(Context& ctx, const VolumeArgs& a) {
    const std::uint8_t count = retry_count(unit_letter(a.letter));
    ctx.out().document({{"retries", count}});
    ctx.out().line(count == 0 ? "no retry limit" : std::to_string(count) + " attempts left");
}

void run_erase(Context& ctx, const VolumeArgs& a) {
    const char letter = unit_letter(a.letter);
    require_unmounted(ctx, letter);
    refuse_cdrom_unit(letter);
    confirm_destruction(ctx, letter, "write zeros over every sector of the unit, DESTROYING everything it shows");
    int result = 0;
    {
        ProgressBar bar = ProgressBar::on_stderr(ctx.out(), "erase");
        result = EraseUnitWithProgress(letter, update_bar, &bar);
    }
    report(ctx, result == 1, result, result == 1 ? "Erase Success" : "Erase Fail");
}

void secure_options(CLI::App& command, VolumeArgs& a) {
    letter_option(command, a);
    command.add_option("--size", a.size, "security partition (MB, or a size with a unit); 0 removes it")->required();
    add_password_stdin_option(command, a.password_stdin);
}

// The security partition must leave a public one beside it and the reserved area.
void check_security_size(char letter, std::uint32_t size) {
    if (size == 0) return;
    if (size < kSizeUnit) throw usage_error("--size is at least 512K (the device keeps it in 512K units)");
    std::uint32_t total = 0, reserved = 0;
    GetDiskCurrentMode(&total, nullptr, nullptr, nullptr, &reserved, nullptr, letter);
    if (std::uint64_t{size} + reserved >= total) {
        throw failed("--size leaves no public partition: the device has " + std::to_string(total - reserved) +
                     " sectors outside its reserved area; nothing was written");
    }
}

void run_secure(Context& ctx, const VolumeArgs& a) {
    const char letter = unit_letter(a.letter);
    require_unmounted(ctx, letter);
    refuse_cdrom_unit(letter);
    const std::uint64_t sectors = parse_size(a.size, PlainUnit::Megabytes);
    if (sectors > UINT32_MAX) throw usage_error("--size is larger than 2 TiB");
    const auto size = static_cast<std::uint32_t>(sectors);
    check_security_size(letter, size);
    confirm_destruction(ctx, letter,
                        size == 0 ? "remove the security partition and the password, DESTROYING the unit's files"
                                  : "split the unit into public and security and format both, DESTROYING their files");
    Secret password;
    if (size != 0) {
        auto reader = PasswordReader::for_command(a.password_stdin);
        password = read_new_password(reader, !a.password_stdin);
        if (password.size() > WQX_PASSWORD_MAX)
            throw usage_error("a password holds at most " + std::to_string(WQX_PASSWORD_MAX) + " bytes");
        if (password.size() == 0) throw usage_error("the security partition needs a password; it is empty");
    }
    const int code = CreateSecurityPartition(size, password.c_str(), letter);
    report(ctx, code == WQX_SETUP_DONE, code,
           code == WQX_SETUP_DONE ? "Security partition set up, the device restarts" : "Security partition fail");
}

void run_format_public(Context& ctx, const VolumeArgs& a) {
    const char letter = unit_letter(a.letter);
    require_unmounted(ctx, letter);
    confirm_destruction(ctx, letter, "format the public partition, DESTROYING its files");
    const int result = FormatPublicDisk(letter);
    report(ctx, result == 1, result, result == 1 ? "Format Success" : "Format Fail");
}

void sizes_options(CLI::App& command, VolumeArgs& a) {
    letter_option(command, a);
    command.add_option("--cdrom", a.cdrom, "CD-ROM unit (MB, or a size with a unit; 512K steps); 0 for none");
    command.add_option("--reserved", a.reserved, "reserved (hidden) area (MB; 512K steps); 0 for none");
    // Unlike the two options above, a plain number here counts sectors and not megabytes, because
    // run_sizes reads it with parse_sectors.
    command.add_option("--hex", a.hex, "hex area of the hidden file system (sectors, or a size with a unit)");
}

// A size on the library's 1,024-sector grid, in those units.
std::uint32_t units_of(const std::string& text, const char* what) {
    // parse_size gives sectors. For example, 6144 sectors are 6 units, while 1536 sectors are one
    // and a half and are refused instead of rounded.
    const std::uint64_t sectors = parse_size(text, PlainUnit::Megabytes);
    if (sectors % kSizeUnit != 0) throw usage_error(std::string(what) + " must be a multiple of 512K");
    // The unit count must fit 16 bits: 65,535 units pass and 65,536 are refused.
    if (sectors / kSizeUnit > 0xFFFF) throw usage_error(std::string(what) + " is larger than 32G");
    return static_cast<std::uint32_t>(sectors / kSizeUnit);
}

// An option not given counts as 0, as the library writes it.
std::string or_zero(const std::string& text) { return text.empty() ? "0" : text; }

void run_sizes(Context& ctx, const VolumeArgs& a) {
    if (a.cdrom.empty() && a.reserved.empty() && a.hex.empty())
        throw usage_error("sizes needs at least one of --cdrom, --reserved and --hex");
    const char letter = unit_letter(a.letter);
    const std::uint32_t cdrom = units_of(or_zero(a.cdrom), "--cdrom");
    const std::uint32_t reserved = units_of(or_zero(a.reserved), "--reserved");
    const std::uint32_t hex = parse_sectors(or_zero(a.hex), "--hex");
    confirm_destruction(ctx, letter,
                        "write new area sizes and format the hidden file system, DESTROYING the "
                        "reserved area's files");
    const int code = SetPartitionSizes(cdrom, reserved, hex, letter);
    const bool ok = code == WQX_SETUP_DONE || code == WQX_SETUP_CDROM_KEPT;
    report(ctx, ok, code,
           code == WQX_SETUP_CDROM_KEPT ? "Sizes set (the CD-ROM unit was there already), please re-plug device"
           : ok                         ? "Sizes set, please re-plug device"
                                        : "Sizes fail");
}

constexpr CommandEntry<VolumeArgs> kVolumeCommands[] = {
    {"verify",
     "check the password against the retry limit; the wrong password that leaves one attempt DESTROYS the "
     "security partition (every sector of it is overwritten, which takes as long as writing the whole "
     "partition) and the files of the reserved area's store, and clears the password",
     Needs::Devices, verify_options, run_verify},
    {"retries", "the attempts the retry limit has left (0: no limit)", Needs::Devices, letter_option, run_retries},
    {"erase", "write zeros over every sector of a disk unit: DESTROYS everything the unit shows", Needs::Devices,
     letter_option, run_erase},
    {"secure",
     "split the unit into public and security with a new password and format both: DESTROYS both views' files; "
     "--size 0 removes the security partition and the password",
     Needs::Devices, secure_options, run_secure},
    {"format-public", "format the public partition of the current layout: DESTROYS its files", Needs::Devices,
     letter_option, run_format_public},
    {"sizes",
     "write CD-ROM, reserved and hex area sizes into the configuration and format the hidden file system: "
     "DESTROYS the reserved area's files; re-plug afterwards",
     Needs::Devices, sizes_options, run_sizes},
};

}  // namespace

// Adds the commands straight to the application, with no group name in front, so their names share
// one space with the other top-level commands.
void add_volume_group(Registrar& registrar) { add_commands(registrar, registrar.app(), kVolumeCommands); }

}  // namespace wqx::cli
