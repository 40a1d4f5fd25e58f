// The reserved-area commands: raw sectors of the area to and from a file.
#include <algorithm>
#include <fstream>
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

// Each text is used twice on failure, as the printed line and as the message of the exception.
constexpr char kReadFail[] = "Read Reserve Area Fail";
constexpr char kWriteFail[] = "Write Reserve Area Fail";

// The numbers stay text until the run functions parse them. count is an option of read only; write
// works its count out from the file's size.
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

// The code is 1 for success and 0 for failure, the same for both transfer paths, so scripts need
// not know which one ran.
nlohmann::json result_json(bool ok, const HiddenArgs& a, std::uint32_t lba, std::uint32_t count) {
    return {{"ok", ok}, {"code", ok ? 1 : 0}, {"lba", lba}, {"count", count}, {"file", a.file}};
}

std::vector<std::uint8_t> sector_buffer(std::uint32_t count) {
    try {
        // Widened before the multiplication, which could wrap in 32 bits: with 512-byte sectors,
        // 8,388,608 sectors come to exactly 2^32 bytes, which would wrap to 0.
        return std::vector<std::uint8_t>(std::size_t{count} * WQX_SECTOR_SIZE);
    } catch (const std::bad_alloc&) {
        // A huge COUNT is a plain user mistake, so running out of memory becomes an ordinary
        // command failure with the count in its text.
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

// What a transfer holds at a time: 1 MiB, whatever the count.
constexpr std::uint32_t kStreamSectors = 2048;

// Moves `count` sectors from `lba` piece by piece on one record, so the device is held
// for the whole transfer; `piece` moves one (its record, first sector, sectors and
// buffer) and answers false to stop. False when the letter has no record or a piece failed.
template <class Piece>
bool stream(char letter, std::uint32_t lba, std::uint32_t count, Piece piece) {
    LockedRecord frame(letter);
    if (!frame.opened()) return false;
    std::vector<std::uint8_t> buffer(std::size_t{std::min(count, kStreamSectors)} * WQX_SECTOR_SIZE);
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t n = std::min(count - done, kStreamSectors);
        if (!piece(frame.record(), lba + done, n, buffer)) return false;
        done += n;
    }
    return true;
}

bool read_to_file(Context& ctx, char letter, std::uint32_t lba, std::uint32_t count, const std::string& file) {
    std::ofstream out = open_output_file(ctx, file);
    return stream(letter, lba, count, [&](DiskInfo& record, std::uint32_t at, std::uint32_t n, auto& buffer) {
        if (ReadHiddenSectors(&record, at, buffer.data(), n) == 0) return false;
        out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(n * WQX_SECTOR_SIZE));
        if (!out) throw failed("cannot write " + file);
        return true;
    });
}

// A partial last sector is padded with zeros.
bool write_from_file(std::ifstream& in, char letter, std::uint32_t lba, std::uint32_t count) {
    return stream(letter, lba, count, [&](DiskInfo& record, std::uint32_t at, std::uint32_t n, auto& buffer) {
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(n * WQX_SECTOR_SIZE));
        return WriteHiddenSectors(&record, at, buffer.data(), n) != 0;
    });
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
    bool ok = false;
    if (a.direct) {
        std::vector<std::uint8_t> buffer = sector_buffer(count);
        ok = transfer_direct(letter, lba, count, buffer, true);
        if (ok) write_output_file(ctx, a.file, buffer);
    } else {
        ok = read_to_file(ctx, letter, lba, count, a.file);
    }
    ctx.out().document(result_json(ok, a, lba, count));
    if (!ok) {
        ctx.out().line(kReadFail);
        throw reported_failure(kReadFail);
    }
    ctx.out().line("read " + reserved_sectors(count) + " from " + std::to_string(lba) + " into " + a.file);
}

void run_write(Context& ctx, const HiddenArgs& a) {
    const char letter = unit_letter(a.letter);
    const std::uint32_t lba = parse_sectors(a.lba, "sector");
    const std::uint32_t room = room_from(letter, lba);
    std::uint64_t size = 0;
    std::ifstream in = open_input_file(a.file, std::uint64_t{room} * WQX_SECTOR_SIZE, size);
    if (size == 0) throw usage_error(a.file + " is empty: nothing to write");
    const auto sectors = static_cast<std::uint32_t>((size + WQX_SECTOR_SIZE - 1) / WQX_SECTOR_SIZE);
    bool ok = false;
    if (a.direct) {
        std::vector<std::uint8_t> data = read_input_file(a.file, std::uint64_t{room} * WQX_SECTOR_SIZE);
        data.resize(std::size_t{sectors} * WQX_SECTOR_SIZE, 0);
        ok = transfer_direct(letter, lba, sectors, data, false);
    } else {
        ok = write_from_file(in, letter, lba, sectors);
    }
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
    CLI::App* group = registrar.add_group("hidden", "the reserved (hidden) area's raw sectors");
    if (group != nullptr) add_commands(registrar, *group, kHiddenCommands);
}

}  // namespace wqx::cli
