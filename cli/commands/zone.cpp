// The zone file table: init, and the shared file commands on it.
#include <string>
#include <vector>

#include "commands/locked_record.h"
#include "command.h"
#include "confirm.h"
#include "commands/device_letter.h"
#include "commands/groups.h"
#include "commands/reserved_files.h"
#include "errors.h"
#include "wqx/codes.h"
#include "wqx/partition.h"
#include "wqx/reserved.h"

namespace wqx::cli {

namespace {

using files::FileArgs;
using files::Item;

std::uint32_t zone_size(char letter, const std::string& name) {
    // The library gets the name's length as well as the pointer; it is the byte count without the
    // terminator.
    return QueryZoneFileSize(name.c_str(), static_cast<std::uint32_t>(name.size()), letter);
}

// A device without a reserved area, and a table that cannot be read, are failures (the
// name list would give both as an empty table).
std::optional<std::vector<Item>> zone_list(char letter) {
    LockedRecord frame(letter);
    if (!frame.opened()) return std::nullopt;
    return files::entries(frame.record(), ListZoneFileEntries);
}

// Whole sectors from the library, cut at the file's size.
std::optional<std::vector<std::uint8_t>> zone_read(char letter, const std::string& name, std::uint32_t size,
                                                   std::uint32_t offset, std::uint32_t count) {
    // Rounds up to whole sectors, in 64 bits so that a size near 4 GiB does not wrap. With
    // 512-byte sectors, 1000 bytes take 2 sectors.
    const std::uint64_t sectors = (std::uint64_t{size} + WQX_SECTOR_SIZE - 1) / WQX_SECTOR_SIZE;
    // Starting at or past the end is an empty result, not a failure. This also covers a file of
    // size 0.
    if (offset >= sectors) return std::vector<std::uint8_t>{};
    // Caps the count at what remains, so the "to the end" value from run_cat never sizes the
    // buffer.
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, sectors - offset));
    std::vector<std::uint8_t> bytes(std::size_t{n} * WQX_SECTOR_SIZE);
    if (ReadZoneFileData(bytes.data(), offset, n, name.c_str(), letter) == 0) return std::nullopt;
    // Drops the padding of the last sector: for 1000 bytes read from sector 1, 512 bytes shrink to
    // 488. The subtraction cannot go below zero, because offset lies before the file's last sector
    // boundary.
    bytes.resize(std::min<std::uint64_t>(bytes.size(), size - std::uint64_t{offset} * WQX_SECTOR_SIZE));
    return bytes;
}

// Filled by position, so the order must follow Store: put, get, remove, then their success
// messages in the same order. Swapping two workers or two messages would still compile.
constexpr files::Store kZone{"zone file",
                             WQX_ZONE_NAME_MAX,
                             "sectors",
                             zone_list,
                             zone_size,
                             zone_read,
                             AddZoneFileThread,
                             ExportZoneFileThread,
                             DeleteZoneFileThread,
                             WM_HIDDEN_WRITE_SUCCESS,
                             WM_HIDDEN_READ_SUCCESS,
                             WM_HIDDEN_DELETE_SUCCESS};

void init_options(CLI::App& command, FileArgs& a) {
    files::letter_option(command, a);
    // Kept as text in the shared extra field; run_init takes an empty one as 0.
    command.add_option("--tail", a.extra, "sectors at the end of the area to keep out of the zone (default 0)");
}

// The zone's data region starts after its header and table sectors.
constexpr std::uint32_t kZoneDataFirst = 16;

// A tail that leaves no data region would be ignored by the library, and the table
// written without it: refused instead, before anything is written.
void check_tail(char letter, std::uint32_t tail) {
    std::uint32_t reserved = 0;
    GetDiskCurrentMode(nullptr, nullptr, nullptr, nullptr, &reserved, nullptr, letter);
    if (reserved > kZoneDataFirst && tail >= reserved - kZoneDataFirst) {
        throw failed("--tail " + std::to_string(tail) + " leaves no data region: the reserved area has " +
                     std::to_string(reserved) + " sectors and the zone's data start at sector " +
                     std::to_string(kZoneDataFirst) + "; nothing was written");
    }
}

void run_init(Context& ctx, const FileArgs& a) {
    const char letter = unit_letter(a.letter);
    const std::uint32_t tail = a.extra.empty() ? 0 : parse_sectors(a.extra, "tail");
    check_tail(letter, tail);
    confirm_destruction(ctx, letter, "write an empty zone table, DESTROYING the reserved area's files");
    int result = 0;
    {
        LockedRecord frame(letter);
        if (!frame.opened()) throw not_found("no unit of the controller at drive " + std::string(1, letter) + ":");
        result = InitReservedZone(&frame.record(), tail);
    }
    if (result == 0) files::fail(ctx, "cannot initialise the zone table (no reserved area?)");
    ctx.out().document({{"ok", true}, {"tail", tail}});
    ctx.out().line("zone table initialised");
}

// The command table takes functions of context and arguments only, so these wrappers supply kZone.
// The files:: prefix is needed: without it each would call itself or fail to match.
void run_ls(Context& ctx, const FileArgs& a) { files::run_ls(ctx, a, kZone); }
void run_size(Context& ctx, const FileArgs& a) { files::run_size(ctx, a, kZone); }
void run_put(Context& ctx, const FileArgs& a) { files::run_put(ctx, a, kZone); }
void run_get(Context& ctx, const FileArgs& a) { files::run_get(ctx, a, kZone); }
void run_cat(Context& ctx, const FileArgs& a) { files::run_cat(ctx, a, kZone); }
void run_rm(Context& ctx, const FileArgs& a) { files::run_rm(ctx, a, kZone); }

constexpr CommandEntry<FileArgs> kZoneCommands[] = {
    {"init", "write an empty zone table into the reserved area: DESTROYS the files stored there", Needs::Devices,
     init_options, run_init},
    {"ls", "the zone files and their sizes", Needs::Devices, files::letter_option, run_ls},
    {"size", "the size of a zone file in bytes", Needs::Devices, files::name_options, run_size},
    {"put", "store a host file as a zone file", Needs::Devices, files::put_options, run_put},
    {"get", "copy a zone file into a host file", Needs::Devices, files::get_options, run_get},
    {"cat", "print a zone file (--offset and --count in sectors)", Needs::Devices, files::cat_options, run_cat},
    {"rm", "delete a zone file", Needs::Devices, files::name_options, run_rm},
};

}  // namespace

void add_zone_group(Registrar& registrar) {
    CLI::App* group = registrar.add_group("zone", "the reserved area's zone file table");
    if (group != nullptr) add_commands(registrar, *group, kZoneCommands);
}

}  // namespace wqx::cli
