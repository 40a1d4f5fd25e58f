#include "commands/device_letter.h"

#include <fstream>
#include <iterator>
#include <limits>

#include "errors.h"
#include "parse.h"
#include "size.h"
#include "wqx/access.h"
#include "wqx/identity.h"

namespace wqx::cli {

char unit_letter(const std::string& text) {
    const char letter = parse_letter(text);
    DiskInfo record{};
    record.hDisk = WQX_INVALID_HANDLE;
    record.hLockHandle = WQX_INVALID_HANDLE;
    const bool found = OpenSpecificWQXDisk(&record, letter, nullptr, nullptr) != 0;
    if (found) CloseWQXDisk(&record);
    if (!found) throw not_found("no unit of the controller at drive " + std::string(1, letter) + ":");
    return letter;
}

void refuse_cdrom_unit(char letter) {
    char letters[WQX_DEVICE_TABLE_SIZE] = {};
    const int n = ListCdromDrives(letters);
    for (int i = 0; i < n; ++i) {
        if (letters[i] == letter) {
            throw failed(std::string(1, letter) + ": is a CD-ROM unit; its blocks hold an image, only disk units are "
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

std::vector<std::uint8_t> read_input_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in || std::filesystem::is_directory(file)) throw usage_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_output_file(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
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
