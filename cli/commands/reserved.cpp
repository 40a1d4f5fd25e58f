// The reserved-area commands: raw sectors of the area to and from a file.
#include <new>
#include <string>
#include <vector>

#include "commands/locked_record.h"
#include "command.h"
#include "commands/device_letter.h"
#include "commands/groups.h"
#include "errors.h"
#include "wqx/identity.h"
#include "wqx/reserved.h"

namespace wqx::cli {

namespace {

constexpr char kReadFail[] = "Read Reserve Area Fail";
constexpr char kWriteFail[] = "Write Reserve Area Fail";

struct HiddenArgs {
    std::string letter;
    std::string lba;
    std::string count;
    std::string file;
    bool direct = false;
};

// One 0xD3 / 0xD4 command carries at most this many sectors.
constexpr std::uint32_t kDirectMaxSectors = 128;

void direct_option(CLI::App& command, HiddenArgs& a) {
    command.add_flag("--direct", a.direct, "one reserved-area command on an opened record (at most 128 sectors)");
}

// The single-command transfer on the letter's record.
bool transfer_direct(char letter, std::uint32_t lba, std::uint32_t count, std::vector<std::uint8_t>& data, bool read) {
    if (count > kDirectMaxSectors) throw usage_error("--direct moves at most 128 sectors");
    LockedRecord frame(letter);
    if (!frame.opened()) throw not_found("no unit of the controller at drive " + std::string(1, letter) + ":");
    const auto bytes = count * WQX_SECTOR_SIZE;
    return (read ? ReadReservedDirect(&frame.record(), data.data(), bytes, lba)
                 : WriteReservedDirect(&frame.record(), data.data(), bytes, lba)) != 0;
}

void read_options(CLI::App& command, HiddenArgs& a) {
    command.add_option("LETTER", a.letter, "drive letter of one of the device's units")->required();
    command.add_option("LBA", a.lba, "first reserved sector (plain numbers count sectors)")->required();
    command.add_option("COUNT", a.count, "sectors to read")->required();
    command.add_option("FILE", a.file, "file to write the sectors to")->required();
    direct_option(command, a);
}

void write_options(CLI::App& command, HiddenArgs& a) {
    command.add_option("LETTER", a.letter, "drive letter of one of the device's units")->required();
    command.add_option("LBA", a.lba, "first reserved sector (plain numbers count sectors)")->required();
    command.add_option("FILE", a.file, "file to write; a partial last sector is padded with zeros")->required();
    direct_option(command, a);
}

nlohmann::json result_json(bool ok, const HiddenArgs& a, std::uint32_t lba, std::uint32_t count) {
    return {{"ok", ok}, {"code", ok ? 1 : 0}, {"lba", lba}, {"count", count}, {"file", a.file}};
}

std::vector<std::uint8_t> sector_buffer(std::uint32_t count) {
    try {
        return std::vector<std::uint8_t>(std::size_t{count} * WQX_SECTOR_SIZE);
    } catch (const std::bad_alloc&) {
        throw failed("not enough memory for " + std::to_string(count) + " sectors");
    }
}

// The sectors of the reserved area from `lba` to its end (0 past it): no transfer
// reads or writes more, so nothing is read, allocated or written for one that would.
std::uint32_t room_from(char letter, std::uint32_t lba) {
    LockedRecord frame(letter);
    const std::uint32_t capacity = frame.opened() ? FSGetCapacity(&frame.record()) : 0;
    return lba < capacity ? capacity - lba : 0;
}

std::string reserved_sectors(std::uint32_t count) {
    return std::to_string(count) + (count == 1 ? " reserved sector" : " reserved sectors");
}

void run_read(Context& ctx, const HiddenArgs& a) {
    ctx.check_output(a.file);
    const char letter = unit_letter(a.letter);
    const std::uint32_t lba = parse_sectors(a.lba, "sector");
    const std::uint32_t count = parse_sectors(a.count, "count");
    if (count == 0) throw usage_error("Please input a Length for Read");
    if (count > room_from(letter, lba)) {
        throw failed(std::string(kReadFail) + ": " + std::to_string(count) + " sectors from " + std::to_string(lba) +
                     " pass the end of the reserved area");
    }
    std::vector<std::uint8_t> buffer = sector_buffer(count);
    const bool ok = a.direct ? transfer_direct(letter, lba, count, buffer, true)
                             : ReadHiddenArea(letter, lba, count, buffer.data()) != 0;
    ctx.out().document(result_json(ok, a, lba, count));
    if (!ok) {
        ctx.out().line(kReadFail);
        throw reported_failure(kReadFail);
    }
    write_output_file(ctx, a.file, buffer);
    ctx.out().line("read " + reserved_sectors(count) + " from " + std::to_string(lba) + " into " + a.file);
}

void run_write(Context& ctx, const HiddenArgs& a) {
    const char letter = unit_letter(a.letter);
    const std::uint32_t lba = parse_sectors(a.lba, "sector");
    const std::uint32_t room = room_from(letter, lba);
    std::vector<std::uint8_t> data = read_input_file(a.file, std::uint64_t{room} * WQX_SECTOR_SIZE);
    if (data.empty()) throw usage_error(a.file + " is empty: nothing to write");
    const std::size_t count = (data.size() + WQX_SECTOR_SIZE - 1) / WQX_SECTOR_SIZE;
    data.resize(count * WQX_SECTOR_SIZE, 0);
    const auto sectors = static_cast<std::uint32_t>(count);
    const bool ok = a.direct ? transfer_direct(letter, lba, sectors, data, false)
                             : WriteHiddenArea(letter, lba, sectors, data.data()) != 0;
    ctx.out().document(result_json(ok, a, lba, sectors));
    if (!ok) {
        ctx.out().line(kWriteFail);
        throw reported_failure(kWriteFail);
    }
    ctx.out().line("wrote " + reserved_sectors(sectors) + " from " + std::to_string(lba));
}

constexpr CommandEntry<HiddenArgs> kHiddenCommands[] = {
    {"read", "copy sectors of the reserved area into a file", Needs::Devices, read_options, run_read},
    {"write", "write a file into the reserved area", Needs::Devices, write_options, run_write},
};

}  // namespace

void add_reserved_group(Registrar& registrar) {
    CLI::App* group = registrar.app().add_subcommand("hidden", "the reserved (hidden) area's raw sectors");
    group->require_subcommand(1);
    add_commands(registrar, *group, kHiddenCommands);
}

}  // namespace wqx::cli
