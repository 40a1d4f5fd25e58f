#include "commands/device_letter.h"

#include <fstream>
#include <algorithm>
#include <system_error>
#include <limits>

#include "context.h"
#include "errors.h"
#include "parse.h"
#include "size.h"
#include "wqx/access.h"
#include "wqx/host.h"
#include "wqx/identity.h"

namespace wqx::cli {

namespace {

// A unit this machine has at the letter, that could not be opened or did not answer, is
// not an absent one (exit 1, not 3); the host said on stderr why it could not be opened.
CliError missing_unit(char letter) {
    const std::string drive = "drive " + std::string(1, letter) + ":";
    WqxUnitNodes nodes{};
    if (WQXIsOnBench() == 0 && GetUnitNodes(letter, &nodes) != 0)
        return failed("the unit at " + drive + " (" + nodes.Sg + ") did not answer");
    return not_found("no unit of the controller at " + drive);
}

}  // namespace

char unit_letter(const std::string& text) {
    const char letter =
        parse_unit(text, [](const std::string& name, char& found) { return ResolveUnitName(name.c_str(), &found); });
    DiskInfo record{};
    record.hDisk = WQX_INVALID_HANDLE;
    record.hLockHandle = WQX_INVALID_HANDLE;
    const bool found = OpenSpecificWQXDisk(&record, letter, nullptr, nullptr) != 0;
    if (found) CloseWQXDisk(&record);
    if (!found) throw missing_unit(letter);
    return letter;
}

void refuse_cdrom_unit(char letter) {
    char letters[WQX_DEVICE_TABLE_SIZE] = {};
    const int n = ListCdromDrives(letters);
    for (int i = 0; i < n; ++i) {
        if (letters[i] == letter) {
            throw failed(std::string(1, letter) +
                         ": is a CD-ROM unit; its blocks hold an image, only disk units are "
                         "written; nothing was written");
        }
    }
}

void require_storable_text(const std::string& text, int kind, const char* what) {
    const bool storable = text.find('\0') == std::string::npos && IsStorableDescriptorText(text.c_str(), kind) != 0;
    if (storable) return;
    const int longest = kind == WQX_TEXT_SERIAL ? WQX_SERIAL_TEXT_MAX : WQX_USB_STRING_MAX;
    throw usage_error(std::string(what) + " is 1 to " + std::to_string(longest) +
                      " printable ASCII characters (no control character, newline or byte above 0x7E)");
}

std::uint32_t parse_sectors(const std::string& text, const char* what) {
    const std::uint64_t sectors = parse_size(text, PlainUnit::Sectors);
    if (sectors > std::numeric_limits<std::uint32_t>::max()) {
        throw usage_error(std::string("bad ") + what + " \"" + text + "\": the device counts sectors in 32 bits");
    }
    return static_cast<std::uint32_t>(sectors);
}

std::ifstream open_input_file(const std::filesystem::path& file, std::uint64_t limit, std::uint64_t& size) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw usage_error("cannot read " + file.string() + ": not a regular file");
    size = std::filesystem::file_size(file, ec);
    if (!ec && size > limit) {
        throw failed(file.string() + " holds " + std::to_string(size) + " bytes, more than the " +
                     std::to_string(limit) + " the command can use: nothing was written");
    }
    std::ifstream in(file, std::ios::binary);
    if (ec || !in) throw usage_error("cannot read " + file.string());
    return in;
}

std::vector<std::uint8_t> read_input_file(const std::filesystem::path& file, std::uint64_t limit) {
    std::uint64_t size = 0;
    std::ifstream in = open_input_file(file, limit, size);
    // A file that grew since: one byte more than the limit is enough to tell.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, limit) + 1));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > limit)
        throw failed(file.string() + " grew beyond what the command can use: nothing was written");
    return bytes;
}

std::ofstream open_output_file(Context& ctx, const std::filesystem::path& file) {
    ctx.check_output(file);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw failed("cannot write " + file.string());
    return out;
}

void write_output_file(Context& ctx, const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out = open_output_file(ctx, file);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw failed("cannot write " + file.string());
}

std::string hex_text(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

}  // namespace wqx::cli
