// `drives`: the units of the drive lists, with partner letters and device ordinals.
#include <string>

#include "command.h"
#include "commands/groups.h"
#include "wqx/access.h"

namespace wqx::cli {

namespace {

struct DrivesArgs {
    bool cdrom = false;
    bool disk = false;
};

void drives_options(CLI::App& command, DrivesArgs& a) {
    auto* cdrom = command.add_flag("--cdrom", a.cdrom, "only the CD-ROM units (`ListCdromDrives`)");
    auto* disk = command.add_flag("--disk", a.disk, "only the disk units (`ListDiskDrives`)");
    cdrom->excludes(disk);
}

bool wanted(const WqxDriveEntry& e, const DrivesArgs& a) {
    if (a.cdrom) return e.IsCdrom != 0;
    if (a.disk) return e.IsDisk != 0;
    return true;
}

std::string letter_text(char letter) { return std::string(1, letter); }

void run_drives(Context& ctx, const DrivesArgs& a) {
    WqxDriveEntry entries[WQX_DEVICE_TABLE_SIZE] = {};
    const int n = GetDriveEntries(entries, WQX_DEVICE_TABLE_SIZE);
    nlohmann::json drives = nlohmann::json::array();
    for (int i = 0; i < n; ++i) {
        const WqxDriveEntry& e = entries[i];
        if (!wanted(e, a)) continue;
        const char* type = e.IsCdrom != 0 ? "cdrom" : "disk";
        drives.push_back({{"letter", letter_text(e.Letter)},
                          {"type", type},
                          {"partner", letter_text(e.Partner)},
                          {"ordinal", e.Ordinal}});
        ctx.out().line(letter_text(e.Letter) + ":  " + type + "  partner " + letter_text(e.Partner) + ":  device " +
                       std::to_string(e.Ordinal));
    }
    if (drives.empty()) ctx.out().note("no drives");
    ctx.out().document({{"drives", drives}});
}

constexpr CommandEntry<DrivesArgs> kDrivesCommands[] = {
    {"drives", "the units of the drive lists, each with its partner letter and device ordinal", Needs::Devices,
     drives_options, run_drives},
};

}  // namespace

void add_drives_group(Registrar& registrar) { add_commands(registrar, registrar.app(), kDrivesCommands); }

}  // namespace wqx::cli
