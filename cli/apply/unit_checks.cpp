#include "apply/unit_checks.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "apply/tool_call.h"

namespace wqx::cli::apply {

namespace {

namespace fs = std::filesystem;

// A folder of the check's own for the units' images, removed with it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "wqxtool-check-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The unit's sectors as a file: exported from the bench, or this machine's block node.
std::string unit_image(const ToolOptions& tool, const UnitView& unit, const ScratchDir& scratch, fs::path& image) {
    if (!tool.bench) {
        if (unit.block.empty()) return std::string(1, unit.letter) + ": no block node to read the unit back";
        image = unit.block;
        return {};
    }
    if (scratch.path().empty()) return "no folder for the unit's image";
    image = scratch.path() / (std::string(1, unit.letter) + ".img");
    const ChildResult exported = call_tool(tool.command({"bench", "export", std::string(1, unit.letter), image}));
    return exported.status == 0 ? std::string() : exported.failure();
}

std::vector<char> file_bytes(const fs::path& file, std::size_t limit, std::uint64_t offset = 0) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<char> bytes(limit);
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

constexpr std::size_t kSector = 512;

// The next run of data of `fd` in [at, end): the holes the file system knows of are
// passed over unread (reading one costs as much as reading data); where it cannot tell,
// the rest counts as data.
std::pair<off_t, off_t> next_data(int fd, off_t at, off_t end) {
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) return errno == ENXIO ? std::pair{end, end} : std::pair{at, end};
    if (data >= end) return {end, end};
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    return {data, hole < 0 || hole > end ? end : hole};
}

// [from, to) of `in` into `out` at `from - base`, its zero blocks left as holes; false
// when a write fails. An input that ends early ends the run: fsck.fat says what is missing.
bool copy_run(int in, int out, off_t from, off_t to, off_t base, std::vector<char>& block) {
    for (off_t at = from; at < to;) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(block.size()), to - at));
        const ssize_t n = ::pread(in, block.data(), want, at);
        if (n <= 0) return true;
        const bool zero = std::all_of(block.begin(), block.begin() + n, [](char c) { return c == 0; });
        if (!zero && ::pwrite(out, block.data(), static_cast<std::size_t>(n), at - base) != n) return false;
        at += n;
    }
    return true;
}

// `length` bytes of `from` at `offset` into a new file `to`, as sparse as the source:
// a fresh volume is mostly empty, and twenty of them are checked at once.
bool copy_sparse(const fs::path& from, std::uint64_t offset, std::uint64_t length, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> block(1 << 16);
    const auto base = static_cast<off_t>(offset);
    const auto end = static_cast<off_t>(offset + length);
    for (off_t at = base; ok && at < end;) {
        const auto [data, hole] = next_data(in, at, end);
        ok = data == hole || copy_run(in, out, data, hole, base, block);
        at = hole;
    }
    ok = ok && ::ftruncate(out, static_cast<off_t>(length)) == 0;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    return ok;
}

// A unit that starts with a partition table holds its volume in the first partition:
// fsck.fat is given that partition's sectors.
std::string volume_of(fs::path& image, const ScratchDir& scratch) {
    const std::vector<char> first = file_bytes(image, kSector);
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(first[i]); };
    const bool boot_sector = first.size() == kSector && (byte(0) == 0xEB || byte(0) == 0xE9);
    if (first.size() < kSector || boot_sector || byte(510) != 0x55 || byte(511) != 0xAA || byte(450) == 0) return {};
    const auto field = [&](std::size_t at) {
        return std::uint64_t{byte(at)} | std::uint64_t{byte(at + 1)} << 8 | std::uint64_t{byte(at + 2)} << 16 |
               std::uint64_t{byte(at + 3)} << 24;
    };
    const fs::path volume = scratch.path() / (image.filename().string() + ".volume");
    if (!copy_sparse(image, field(454) * kSector, field(458) * kSector, volume)) return "cannot write " + volume.string();
    image = volume;
    return {};
}

std::string check_fat(const ToolOptions& tool, const UnitView& unit, const ScratchDir& scratch) {
    fs::path image;
    if (std::string why = unit_image(tool, unit, scratch, image); !why.empty()) return why;
    if (std::string why = volume_of(image, scratch); !why.empty()) return why;
    const ChildResult fsck = run_program("fsck.fat", {"-n", image.string()});
    if (fsck.status == 0) return {};
    return std::string(1, unit.letter) + ": fsck.fat -n found faults (status " + std::to_string(fsck.status) + ")";
}

// The CD-ROM unit begins with the image's bytes.
std::string check_iso(const ToolOptions& tool, const DeviceView& device, const fs::path& iso, const ScratchDir& scratch) {
    const char letter = device.cdrom_letter();
    if (letter == 0) return "the device shows no CD-ROM unit";
    UnitView unit;
    for (const UnitView& u : device.units)
        if (u.letter == letter) unit = u;
    fs::path image;
    if (std::string why = unit_image(tool, unit, scratch, image); !why.empty()) return why;
    const std::size_t size = static_cast<std::size_t>(fs::file_size(iso));
    if (file_bytes(image, size) != file_bytes(iso, size))
        return std::string(1, letter) + ": the CD-ROM unit does not hold the image " + iso.filename().string();
    return {};
}

}  // namespace

nlohmann::json applied_layout(const nlohmann::json& partition_document) {
    return partition_document.contains("sizes") ? partition_document : nlohmann::json();
}

namespace {

std::string check_layout(const ToolOptions& tool, const DeviceView& device, const nlohmann::json& layout) {
    const ChildResult mode = call_tool(tool.command({"mode", std::string(1, device.first_letter())}));
    if (mode.status != 0) return "mode: " + mode.failure();
    if (layout.is_null()) return {};
    const nlohmann::json now = mode.document();
    for (const char* key : {"mode", "sizes/public", "sizes/security", "sizes/independent", "sizes/reserved"}) {
        const nlohmann::json::json_pointer at(std::string("/") + key);
        if (now.value(at, -1) != layout.value(at, -2))
            return std::string("the layout's ") + key + " is " + now.value(at, nlohmann::json()).dump() +
                   ", the partition step applied " + layout.value(at, nlohmann::json()).dump();
    }
    return {};
}

std::string check_serial(const ToolOptions& tool, const DeviceView& device, const std::string& serial) {
    if (serial.empty()) return {};
    const ChildResult read = call_tool(tool.command({"serial", std::string(1, device.first_letter())}));
    const std::string now = read.document().value("serial", "");
    return now == serial ? std::string() : "the serial reads \"" + now + "\", not \"" + serial + "\"";
}

// Every file a put step stored is listed with its size.
std::string check_files(const ToolOptions& tool, const DeviceView& device, const Step& step) {
    const char* group = step.kind == StepKind::FsPut ? "fs" : "zone";
    const ChildResult listed = call_tool(tool.command({group, "ls", std::string(1, device.first_letter())}));
    if (listed.status != 0) return std::string(group) + " ls: " + listed.failure();
    const nlohmann::json files = listed.document().value("files", nlohmann::json::array());
    for (const fs::path& file : step.files) {
        const nlohmann::json want{{"name", file.filename().string()}, {"size", fs::file_size(file)}};
        if (std::find(files.begin(), files.end(), want) == files.end())
            return std::string(group) + ": " + file.filename().string() + " is missing or of another size";
    }
    return {};
}

}  // namespace

std::string check_unit(const Recipe& recipe, const ToolOptions& tool, const DeviceView& device,
                       const Expected& expected) {
    if (std::string why = check_layout(tool, device, expected.layout); !why.empty()) return why;
    if (std::string why = check_serial(tool, device, expected.serial); !why.empty()) return why;
    for (const Step& step : recipe.steps) {
        if (step.kind != StepKind::FsPut && step.kind != StepKind::ZonePut) continue;
        if (std::string why = check_files(tool, device, step); !why.empty()) return why;
    }
    const ScratchDir scratch;
    if (const Step* iso = recipe.find(StepKind::Iso)) {
        if (std::string why = check_iso(tool, device, iso->image, scratch); !why.empty()) return why;
    }
    for (const UnitView& disk : device.disks())
        if (std::string why = check_fat(tool, disk, scratch); !why.empty()) return why;
    return {};
}

}  // namespace wqx::cli::apply
