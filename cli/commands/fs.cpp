// The hidden file system: format, its parameters, and the shared file commands on it.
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
#include "wqx/reserved.h"

namespace wqx::cli {

namespace {

using files::FileArgs;
using files::Item;

std::optional<FSParameters> parameters(char letter) {
    LockedRecord frame(letter);
    FSParameters p{};
    if (!frame.opened() || FSGetParameters(&frame.record(), &p) == 0) return std::nullopt;
    return p;
}

std::uint32_t fs_size(char letter, const std::string& name) { return FSQueryFileSize(letter, name.c_str()); }

// A directory that cannot be read is a failure, never an empty list.
std::optional<std::vector<Item>> fs_list(char letter) {
    LockedRecord frame(letter);
    if (!frame.opened()) return std::nullopt;
    return files::entries(frame.record(), FSListFileEntries);
}

std::optional<std::vector<std::uint8_t>> fs_read(char letter, const std::string& name, std::uint32_t size,
                                                 std::uint32_t offset, std::uint32_t count) {
    if (offset >= size) return std::vector<std::uint8_t>{};
    std::vector<std::uint8_t> bytes(std::min(count, size - offset));
    if (FSReadHiddenData(bytes.data(), offset, static_cast<std::uint32_t>(bytes.size()), name.c_str(), letter) == 0)
        return std::nullopt;
    return bytes;
}

constexpr files::Store kHidden{"hidden file",
                               WQX_NAME_LENGTH - 1,
                               "bytes",
                               fs_list,
                               fs_size,
                               fs_read,
                               FSWriteDataToHiddenThread,
                               FSReadDataFromHiddenThread,
                               FSDeleteDataFromHiddenThread,
                               WM_HIDDEN_WRITE_SUCCESS,
                               WM_HIDDEN_READ_SUCCESS,
                               WM_HIDDEN_DELETE_SUCCESS};

void format_options(CLI::App& command, FileArgs& a) {
    files::letter_option(command, a);
    command.add_option("--hex", a.extra, "sectors of the hex area at the end of the reserved area (default 0)");
}

void run_format(Context& ctx, const FileArgs& a) {
    const char letter = unit_letter(a.letter);
    const std::uint32_t hex = a.extra.empty() ? 0 : parse_sectors(a.extra, "hex area");
    confirm_destruction(ctx, letter, "write an empty hidden file system, DESTROYING the reserved area's files");
    if (FSFormatDisk(hex, letter) == 0) {
        files::fail(ctx, "cannot format the hidden file system (no reserved area, or no room for data)");
    }
    ctx.out().document({{"ok", true}, {"hex_area_size", hex}});
    ctx.out().line("hidden file system formatted");
}

void run_info(Context& ctx, const FileArgs& a) {
    const char letter = unit_letter(a.letter);
    const std::optional<FSParameters> p = parameters(letter);
    if (!p) files::fail(ctx, "no hidden file system on the reserved area");
    const std::pair<const char*, std::uint32_t> fields[] = {{"phy_size", p->PhySize},
                                                            {"link_width", p->LinkWidth},
                                                            {"file_save_unit", p->FileSaveUnit},
                                                            {"linker_start", p->LinkerStart},
                                                            {"linker_buf_size", p->LinkerBufSize},
                                                            {"data_area_size", p->DataAreaSize},
                                                            {"hex_area_size", p->HexAreaSize},
                                                            {"hex_area_start", p->HexAreaStart},
                                                            {"data_start_unit", p->DataStartUnit}};
    nlohmann::json doc{{"ok", true}};
    for (const auto& [key, value] : fields) {
        doc[key] = value;
        ctx.out().line(std::string(key) + "\t" + std::to_string(value));
    }
    ctx.out().document(doc);
}

void run_ls(Context& ctx, const FileArgs& a) { files::run_ls(ctx, a, kHidden); }
void run_size(Context& ctx, const FileArgs& a) { files::run_size(ctx, a, kHidden); }
void run_put(Context& ctx, const FileArgs& a) { files::run_put(ctx, a, kHidden); }
void run_get(Context& ctx, const FileArgs& a) { files::run_get(ctx, a, kHidden); }
void run_cat(Context& ctx, const FileArgs& a) { files::run_cat(ctx, a, kHidden); }
void run_rm(Context& ctx, const FileArgs& a) { files::run_rm(ctx, a, kHidden); }

constexpr CommandEntry<FileArgs> kFsCommands[] = {
    {"format", "write an empty hidden file system into the reserved area: DESTROYS the files stored there",
     Needs::Devices, format_options, run_format},
    {"info", "the hidden file system's parameters", Needs::Devices, files::letter_option, run_info},
    {"ls", "the hidden files and their sizes", Needs::Devices, files::letter_option, run_ls},
    {"size", "the size of a hidden file in bytes", Needs::Devices, files::name_options, run_size},
    {"put", "store a host file as a hidden file", Needs::Devices, files::put_options, run_put},
    {"get", "copy a hidden file into a host file", Needs::Devices, files::get_options, run_get},
    {"cat", "print a hidden file (--offset and --count in bytes)", Needs::Devices, files::cat_options, run_cat},
    {"rm", "delete a hidden file", Needs::Devices, files::name_options, run_rm},
};

}  // namespace

void add_fs_group(Registrar& registrar) {
    CLI::App* group = registrar.add_group("fs", "the reserved area's hidden file system");
    if (group != nullptr) add_commands(registrar, *group, kFsCommands);
}

}  // namespace wqx::cli
