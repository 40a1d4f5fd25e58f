// The hidden file system's operations on a device: a reserved area in memory, either
// formatted or holding the input's own bytes, then a sequence of ls, get, put, rm,
// format and raw pokes that the input decides. After each step the store is read past
// the library and, while it is sound (every chain whole and ending, no unit owned twice,
// no unit linked that nothing owns), held to what the step promised: every listed file
// reads back byte-exact as stored, a put stores its bytes and leaves the other files
// alone, a put fails only when the free units could not hold it, an rm takes exactly
// its file, and a sound store stays sound.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "reserved/fs_device.h"
#include "reserved/fs_files.h"
#include "reserved/fs_layout.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/memory_device.h"

using namespace wqx::reserved::fs;
using wqx::fuzz::MemoryDevice;
using wqx::reserved::Job;

namespace {

constexpr std::size_t kMaxSteps = 24;
constexpr std::uint32_t kTableSectors = 8;  // of the input's image: header, then link table, then directory

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    Bytes take(std::size_t n) {
        n = std::min(n, size_ - std::min(at_, size_));
        Bytes out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct StoredFile {
    std::string name;
    std::uint32_t size = 0;
    Bytes bytes;
};

// The store as its sectors hold it, judged without the library's operations.
struct Store {
    bool sound = false;
    // Free units from the first one file data may take (the header's data start unit) on.
    std::uint32_t free_units = 0;
    std::vector<StoredFile> files;  // in slot order
};

// The units of the chain from `first`, or none when it is broken, loops, or takes a
// unit another chain already owns.
std::optional<std::vector<std::uint32_t>> Chain(const Bytes& table, const Geometry& g, std::uint32_t first,
                                                std::vector<bool>& owned) {
    std::vector<std::uint32_t> units;
    std::uint32_t u = first;
    while (true) {
        if (u >= g.units() || owned[u]) return std::nullopt;
        owned[u] = true;
        units.push_back(u);
        const std::uint32_t next = GetLink(table, u, g.params.LinkWidth);
        if (next == g.end_mark()) return units;
        if (next == 0) return std::nullopt;
        u = next;
    }
}

Store ReadStore(MemoryDevice& device) {
    Store s;
    const Bytes head = device.sectors(0, 1);
    Sector sector{};
    std::copy(head.begin(), head.end(), sector.begin());
    const std::optional<FSParameters> p = ParseHeader(sector);
    if (!p || p->PhySize == 0 || !ParametersFit(*p, device.reserved_sectors())) return s;
    const Geometry g(*p);
    const Bytes table = device.sectors(p->LinkerStart, p->LinkerBufSize);
    std::vector<bool> owned(g.units(), false);
    const auto dir_units = Chain(table, g, 0, owned);
    if (!dir_units) return s;
    Bytes dir;
    for (const std::uint32_t u : *dir_units) {
        const Bytes unit = device.sectors(g.unit_sector(u), p->FileSaveUnit);
        dir.insert(dir.end(), unit.begin(), unit.end());
    }
    const auto records = ParseDirectory(dir, p->LinkWidth);
    if (!records) return s;
    for (const Record& r : *records) {
        const auto units = Chain(table, g, r.first_unit, owned);
        if (!units || std::uint64_t{units->size()} * g.unit_bytes() < r.size) return s;
        StoredFile f{r.name, r.size, {}};
        for (const std::uint32_t u : *units) {
            const Bytes unit = device.sectors(g.unit_sector(u), p->FileSaveUnit);
            f.bytes.insert(f.bytes.end(), unit.begin(), unit.end());
        }
        f.bytes.resize(r.size);
        s.files.push_back(std::move(f));
    }
    for (std::uint32_t u = 0; u < g.units(); ++u) {
        const bool linked = GetLink(table, u, p->LinkWidth) != 0;
        if (linked != owned[u]) return s;  // a unit linked that nothing owns, or owned yet free
        s.free_units += linked || u < g.first_file_unit() ? 0 : 1;
    }
    s.sound = true;
    return s;
}

const StoredFile* Find(const Store& s, const std::string& name) {
    const auto it = std::find_if(s.files.begin(), s.files.end(), [&](const StoredFile& f) { return f.name == name; });
    return it == s.files.end() ? nullptr : &*it;
}

// The files of `s` less the first one named `name`.
std::vector<StoredFile> Without(const Store& s, const std::string& name) {
    std::vector<StoredFile> out = s.files;
    const auto it = std::find_if(out.begin(), out.end(), [&](const StoredFile& f) { return f.name == name; });
    if (it != out.end()) out.erase(it);
    return out;
}

// The other files, in any slot order: the same names with the same bytes.
bool SameFiles(std::vector<StoredFile> a, std::vector<StoredFile> b) {
    auto key = [](const StoredFile& x, const StoredFile& y) {
        return x.name != y.name ? x.name < y.name : x.bytes < y.bytes;
    };
    std::sort(a.begin(), a.end(), key);
    std::sort(b.begin(), b.end(), key);
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const StoredFile& x, const StoredFile& y) { return x.name == y.name && x.bytes == y.bytes; });
}

std::string PickName(Input& in, const Store& s) {
    const std::uint8_t b = in.byte();
    if ((b & 0x80) != 0 && !s.files.empty()) return s.files[(b & 0x7F) % s.files.size()].name;
    const std::size_t length = b == 0x7F ? 200 : b % 24 + 1;
    Bytes bytes = in.take(length);
    std::string name(bytes.begin(), bytes.end());
    if (name.empty()) name = "f";
    std::replace(name.begin(), name.end(), '\0', '_');  // names are NUL-terminated texts
    return name;
}

Bytes Pattern(std::uint32_t size, std::uint8_t seed) {
    Bytes out(size);
    for (std::uint32_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 9));
    return out;
}

void CheckList(MemoryDevice& device, const Store& s) {
    std::vector<char> list(64 * 1024, 0);
    const int n = ListFiles(device.record(), list.data(), static_cast<std::uint32_t>(list.size()));
    FUZZ_CHECK(StoreReadable(device.record()));
    std::size_t at = 0;
    for (const StoredFile& f : s.files) {
        const std::string item = f.name + '\t' + std::to_string(f.size);
        FUZZ_CHECK(at + item.size() < list.size() && std::memcmp(list.data() + at, item.data(), item.size()) == 0);
        at += item.size() + 1;
    }
    FUZZ_CHECK(static_cast<std::size_t>(n) == at);
}

// The whole file, or (with `ranged`) a range of it that may start past its end: what
// the range holds of the file, and nothing past it.
void CheckGet(MemoryDevice& device, const Store& s, const std::string& name,
              std::optional<std::pair<std::uint32_t, std::uint16_t>> range) {
    const StoredFile* f = Find(s, name);
    const std::uint32_t offset = range ? range->first : 0;
    const std::uint32_t count = range ? range->second : (f != nullptr ? f->size : 16);
    Bytes out(count, 0xA5);
    Job job;
    job.name = name;
    job.buffer = out.data();
    job.offset = offset;
    job.size = count;
    const int ok = GetFileToMemory(device.record(), job);
    if (!s.sound) return;
    FUZZ_CHECK((ok != 0) == (f != nullptr));
    if (f == nullptr) return;
    const std::size_t from = std::min<std::size_t>(offset, f->bytes.size());
    const std::size_t n = std::min<std::size_t>(count, f->bytes.size() - from);
    FUZZ_CHECK(std::equal(f->bytes.begin() + static_cast<std::ptrdiff_t>(from),
                          f->bytes.begin() + static_cast<std::ptrdiff_t>(from + n), out.begin()));
    FUZZ_CHECK(
        std::all_of(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), [](std::uint8_t b) { return b == 0xA5; }));
}

void Put(MemoryDevice& device, const Store& before, const std::string& name, const Bytes& data) {
    device.put_file("in", data);
    Job job;
    job.name = name;
    job.host_path = "in";
    const int ok = PutFile(device.record(), job);
    if (!before.sound) return;
    const Store after = ReadStore(device);
    FUZZ_CHECK(after.sound);
    const StoredFile* now = Find(after, name);
    if (ok != 0) {
        FUZZ_CHECK(now != nullptr && now->bytes == data);
        FUZZ_CHECK(SameFiles(Without(before, name), Without(after, name)));
        return;
    }
    // A failed put leaves the other files, and the old one whole or gone.
    const StoredFile* old = Find(before, name);
    FUZZ_CHECK(SameFiles(Without(before, name), Without(after, name)));
    FUZZ_CHECK(now == nullptr || (old != nullptr && now->bytes == old->bytes));
    // It fails only when the free units (and one for the directory) could not hold it.
    const Bytes head = device.sectors(0, 1);
    Sector sector{};
    std::copy(head.begin(), head.end(), sector.begin());
    const Geometry g(*ParseHeader(sector));
    FUZZ_CHECK(name.size() > kMaxNameLength ||
               before.free_units < g.units_for(static_cast<std::uint32_t>(data.size())) + 1);
}

void Remove(MemoryDevice& device, const Store& before, const std::string& name) {
    Job job;
    job.name = name;
    const int ok = RemoveFile(device.record(), job);
    if (!before.sound) return;
    const Store after = ReadStore(device);
    FUZZ_CHECK(after.sound);
    FUZZ_CHECK((ok != 0) == (Find(before, name) != nullptr));
    FUZZ_CHECK(SameFiles(ok != 0 ? Without(before, name) : before.files, after.files));
}

void Poke(MemoryDevice& device, Input& in) {
    const std::uint8_t where = in.byte();
    const std::uint32_t lba = where == 0 ? 0 : 128 + (where - 1u) % 16;
    const std::size_t offset = in.word() % 512;
    Bytes sector = device.sectors(lba, 1);
    const Bytes bytes = in.take(in.byte() % 16 + 1u);
    for (std::size_t i = 0; i < bytes.size() && offset + i < sector.size(); ++i) sector[offset + i] = bytes[i];
    device.store(lba, sector);
}

// The input's image: a header sector, link-table sectors from 128, and the directory's
// bytes where the header puts the data area.
void StoreImage(MemoryDevice& device, Input& in) {
    const Bytes image = in.take(in.word());
    const auto part = [&](std::size_t from, std::size_t n) {
        from = std::min(from, image.size());
        return Bytes(image.begin() + static_cast<std::ptrdiff_t>(from),
                     image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), from + n)));
    };
    device.store(0, part(0, kSector));
    device.store(kLinkerStart, part(kSector, kTableSectors * kSector));
    Sector sector{};
    const Bytes head = part(0, kSector);
    std::copy(head.begin(), head.end(), sector.begin());
    const std::optional<FSParameters> p = ParseHeader(sector);
    const std::uint64_t data_start = p ? std::uint64_t{p->LinkerStart} + p->LinkerBufSize : kLinkerStart + 1;
    const Bytes dir = part(std::size_t{kSector} * (1 + kTableSectors), 64 * kSector);
    if (data_start + dir.size() / kSector < device.reserved_sectors())
        device.store(static_cast<std::uint32_t>(data_start), dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t flags = in.byte();
    MemoryDevice device((flags & 2) != 0 ? 2 : 1);
    if ((flags & 1) != 0)
        StoreImage(device, in);
    else
        FUZZ_CHECK(Format(device.record(), 0) == 1);

    for (std::size_t step = 0; step < kMaxSteps && !in.empty(); ++step) {
        const Store before = ReadStore(device);
        switch (in.byte() % 6) {
        case 0:
            if (before.sound)
                CheckList(device, before);
            else
                ListFiles(device.record(), nullptr, 0);
            break;
        case 1: {
            const std::string name = PickName(in, before);
            const std::uint8_t how = in.byte();
            std::optional<std::pair<std::uint32_t, std::uint16_t>> range;
            if ((how & 1) != 0) {
                const std::uint32_t low = in.word();
                const std::uint32_t offset = (low | std::uint32_t{in.word()} << 16) >> (how >> 3);
                range.emplace(offset, in.word());
            }
            CheckGet(device, before, name, range);
            break;
        }
        case 2: {
            const std::string name = PickName(in, before);
            const std::uint32_t bytes = in.word();
            Put(device, before, name, Pattern(bytes, in.byte()));
            break;
        }
        case 3:
            Remove(device, before, PickName(in, before));
            break;
        case 4: {
            const std::uint32_t hex = in.byte();
            FUZZ_CHECK(Format(device.record(), hex) == 1);
            const Store after = ReadStore(device);
            FUZZ_CHECK(after.sound && after.files.empty());
            break;
        }
        default:
            Poke(device, in);
            break;
        }
    }
    return 0;
}
