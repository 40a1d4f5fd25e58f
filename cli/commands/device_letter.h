// Arguments of the device commands: the drive letter of a unit of the controller, and
// the files whose bytes go to or come from a device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wqx::cli {

// The letter of a unit of the controller; NotFound when no such unit holds it.
char unit_letter(const std::string& text);

// Refuses (exit 1, nothing written) a letter that is a CD-ROM unit of the controller:
// its blocks hold an image, not a disk.
void refuse_cdrom_unit(char letter);

// A usage error naming `what` unless `text` is one the device may be given as its
// serial number (WQX_TEXT_SERIAL) or a USB string (WQX_TEXT_USB_STRING).
void require_storable_text(const std::string& text, int kind, const char* what);

// A 32-bit sector number or count (plain numbers count sectors); a usage error beyond.
std::uint32_t parse_sectors(const std::string& text, const char* what);

// The whole file; a usage error naming it when it cannot be read.
std::vector<std::uint8_t> read_input_file(const std::filesystem::path& file);
// Writes `bytes` to `file`, replacing it; a failure naming it when that does not work.
void write_output_file(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

// Lower-case hexadecimal, two digits a byte.
std::string hex_text(const std::vector<std::uint8_t>& bytes);

}  // namespace wqx::cli
