// Arguments of the device commands: the drive letter of a unit of the controller, and
// the files whose bytes go to or come from a device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wqx::cli {

class Context;

// The letter of a unit of the controller, given as its letter or one of its names
// (parse_unit); NotFound when no such unit holds it.
char unit_letter(const std::string& text);

// Refuses (exit 1, nothing written) a letter that is a CD-ROM unit of the controller:
// its blocks hold an image, not a disk.
void refuse_cdrom_unit(char letter);

// A usage error naming `what` unless `text` is one the device may be given as its
// serial number (WQX_TEXT_SERIAL) or a USB string (WQX_TEXT_USB_STRING).
void require_storable_text(const std::string& text, int kind, const char* what);

// A 32-bit sector number or count (plain numbers count sectors); a usage error beyond.
std::uint32_t parse_sectors(const std::string& text, const char* what);

// The whole of a regular file of at most `limit` bytes, the most the command can use;
// a usage error naming it when it is no regular file (a device or a FIFO would be read
// without end, or wait for a writer) or cannot be read, a failure when it holds more.
std::vector<std::uint8_t> read_input_file(const std::filesystem::path& file, std::uint64_t limit);
// The same file opened for reading in pieces, with its size.
std::ifstream open_input_file(const std::filesystem::path& file, std::uint64_t limit, std::uint64_t& size);
// Writes `bytes` to `file`, replacing it, once the context allows it (Context::check_output);
// a failure naming it when that does not work.
void write_output_file(Context& ctx, const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
// The same file opened for writing in pieces (created or emptied).
std::ofstream open_output_file(Context& ctx, const std::filesystem::path& file);

// Lower-case hexadecimal, two digits a byte.
std::string hex_text(const std::vector<std::uint8_t>& bytes);

}  // namespace wqx::cli
