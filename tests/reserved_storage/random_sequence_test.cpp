// Random put / rm / put sequences on the zone table and the hidden file system, on an
// older and a newer model, with a small reserved area and one of 64 MiB. Every file is
// then read back whole (get) and in random pieces (cat) and compared with a model that
// knows only what each file should hold.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>

#include "access/disk_frame.h"
#include "tests/reserved/bench_layouts.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"
#include "wqx/reserved.h"

namespace wqx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Model = std::map<std::string, Bytes>;

// Repeatable contents from a xorshift generator, one low byte per step. The added 1 keeps seed 0
// from starting at state 0, where the generator would stay and yield zeros.
Bytes Pattern(std::size_t size, std::uint64_t seed) {
    Bytes b(size);
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        b[i] = static_cast<std::uint8_t>(x);
    }
    return b;
}

using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// One layout through its library entry points.
class Store {
public:
    // Needed because the fixture deletes the stores through a pointer to this base.
    virtual ~Store() = default;
    virtual bool prepare(char letter) = 0;
    virtual bool put(const std::string& name, const std::filesystem::path& file) = 0;
    virtual bool get(const std::string& name, const std::filesystem::path& file) = 0;
    virtual bool remove(const std::string& name) = 0;
    // Bytes [offset, offset + count) of the file as the store's read gives them.
    virtual std::optional<Bytes> cat(const std::string& name, std::uint32_t offset, std::uint32_t count) = 0;
    virtual std::vector<std::string> names() = 0;
    // Whether a put of `size` bytes must succeed given the files stored.
    virtual bool must_fit(const Model& files, const std::string& name, std::uint32_t size) const = 0;
    // Whether the store replaces a file written under an existing name.
    virtual bool replaces() const = 0;

    // `letter` is set by prepare and used by each later call; `capacity`, the reserved area in
    // sectors, is set by the fixture and needed by must_fit.
    char letter = 0;
    std::uint32_t capacity = 0;
};

ThreadDataStruct Block(char letter, const std::string& name, const std::filesystem::path& path) {
    ThreadDataStruct b{};
    std::snprintf(b.Name, sizeof b.Name, "%s", name.c_str());
    std::snprintf(b.HostPath, sizeof b.HostPath, "%s", path.string().c_str());
    b.DriveLetter = letter;
    return b;
}

// Rounds up: Ceil(513, 512) is 2. Ceil(0, 512) is 0, which is why must_fit raises empty files to
// one unit.
std::uint64_t Ceil(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

class ZoneStore final : public Store {
public:
    bool prepare(char l) override {
        letter = l;
        // A named object, so the record passed to InitReservedZone stays alive for the whole call.
        access::DiskFrame frame(letter);
        return InitReservedZone(&frame.record(), 0) != 0;
    }
    bool put(const std::string& name, const std::filesystem::path& file) override {
        ThreadDataStruct b = Block(letter, name, file);
        return AddZoneFile(&b) != 0;
    }
    bool get(const std::string& name, const std::filesystem::path& file) override {
        ThreadDataStruct b = Block(letter, name, file);
        return ExportZoneFile(&b) != 0;
    }
    bool remove(const std::string& name) override {
        // Deleting involves no host file, so the path stays empty.
        ThreadDataStruct b = Block(letter, name, {});
        return DeleteZoneFile(&b) != 0;
    }
    // Whole sectors: the offset and count are rounded out to sectors and cut back.
    std::optional<Bytes> cat(const std::string& name, std::uint32_t offset, std::uint32_t count) override {
        // Offset 500 with count 20 touches sectors 0 and 1: `first` is 0 and the end rounds up to
        // 2. The return then cuts bytes 500 to 519 out of the 1024 read.
        const std::uint32_t first = offset / 512,
                            sectors = static_cast<std::uint32_t>(Ceil(offset + count, 512)) - first;
        Bytes buffer(std::size_t{sectors} * 512);
        if (ReadZoneFileData(buffer.data(), first, sectors, name.c_str(), letter) == 0) return std::nullopt;
        return Bytes(buffer.begin() + offset % 512, buffer.begin() + offset % 512 + count);
    }
    std::vector<std::string> names() override {
        // One extra zero byte guarantees that the last name is terminated.
        std::vector<char> list(static_cast<std::size_t>(GetZoneFileListSize(letter)) + 1, 0);
        const int n = GetZoneFileList(list.data(), static_cast<std::uint32_t>(list.size()), letter);
        std::vector<std::string> out;
        // The names follow one another, each ending in a zero byte, so the step is the length plus
        // one. An empty name or the returned length ends the list.
        for (std::size_t at = 0; at < static_cast<std::size_t>(n) && list[at] != 0; at += out.back().size() + 1)
            out.emplace_back(list.data() + at);
        return out;
    }
    // The name is not needed: this store does not replace files, and the fixture returns before
    // asking when the name is taken.
    bool must_fit(const Model& files, const std::string&, std::uint32_t size) const override {
        // A compaction closes every gap but the data region's first sector.
        std::uint64_t used = std::max<std::uint64_t>(Ceil(size, 512), 1);
        // An empty file is counted as one sector, like the new file above.
        for (const auto& [n, data] : files) used += std::max<std::uint64_t>(Ceil(data.size(), 512), 1);
        // With 8192 reserved sectors, the files' sectors plus one per stored file plus 2 may reach
        // 8176. The answer works one way: true means a put has to succeed, while false leaves the
        // result open.
        return used + files.size() + 2 <= capacity - 16;
    }
    bool replaces() const override { return false; }
};

class HiddenStore final : public Store {
public:
    bool prepare(char l) override {
        letter = l;
        return FSFormatDisk(0, letter) != 0;
    }
    bool put(const std::string& name, const std::filesystem::path& file) override {
        return FSWriteDataToHiddenSync(file.string().c_str(), name.c_str(), letter) != 0;
    }
    bool get(const std::string& name, const std::filesystem::path& file) override {
        return FSReadDataFromHiddenSync(file.string().c_str(), name.c_str(), letter) != 0;
    }
    bool remove(const std::string& name) override { return FSDeleteDataFromHiddenSync(name.c_str(), letter) != 0; }
    std::optional<Bytes> cat(const std::string& name, std::uint32_t offset, std::uint32_t count) override {
        Bytes buffer(count);
        if (FSReadHiddenData(buffer.data(), offset, count, name.c_str(), letter) == 0) return std::nullopt;
        return buffer;
    }
    std::vector<std::string> names() override {
        std::vector<char> list(static_cast<std::size_t>(FSGetFileListSize(letter)) + 1, 0);
        const int n = FSGetFileList(list.data(), static_cast<std::uint32_t>(list.size()), letter);
        std::vector<std::string> out;
        for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
            const std::string item(list.data() + at);
            at += item.size() + 1;
            out.push_back(item.substr(0, item.find('\t')));
        }
        return out;
    }
    bool must_fit(const Model& files, const std::string& name, std::uint32_t size) const override {
        const std::uint64_t unit = capacity < 262144 ? 2048 : 4096;
        const std::uint64_t units = (capacity - 128 - capacity / (256 * (unit / 512))) / (unit / 512);
        std::uint64_t used = std::max<std::uint64_t>(Ceil(size, unit), 1) + 2;  // the directory's units
        for (const auto& [n, data] : files)
            if (n != name) used += std::max<std::uint64_t>(Ceil(data.size(), unit), 1);
        return used <= units;
    }
    bool replaces() const override { return true; }
};

// `hidden` chooses HiddenStore over ZoneStore, `reserved` is in sectors, and `steps` is the length
// of the random part.
struct Case {
    const char* name;
    bool hidden;
    sim::Model model;
    std::uint32_t reserved;
    int steps;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RandomSequenceTest : public DeviceFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        const Case& c = GetParam();
        store_ = c.hidden ? std::unique_ptr<Store>(new HiddenStore) : std::unique_ptr<Store>(new ZoneStore);
        // The device grows with the reserved area, which leaves 32 MiB outside it in each case.
        const sim::BenchDevice d = add_with_layout(c.model, Layout(0, c.reserved), c.reserved + 32ull * 2048);
        store_->capacity = c.reserved;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no sequence runs on an
        // unprepared store. The capacity is already set at this point.
        ASSERT_TRUE(store_->prepare(letter_of(d)));
    }

    // Puts `size` bytes under `name`; the model follows what the store must have done.
    void put(const std::string& name, std::uint32_t size, std::uint64_t seed) {
        const Bytes data = Pattern(size, seed);
        const auto path = dir_ / "in";
        WriteHostFile(path, data);
        const bool present = files_.count(name) != 0;
        const bool stored = store_->put(name, path);
        SCOPED_TRACE(name + " " + std::to_string(size));
        // A store that does not replace must refuse the name and keep the old contents, so the
        // model stays as it is; check_all later confirms those contents.
        if (present && !store_->replaces()) {
            EXPECT_FALSE(stored);
            return;
        }
        // must_fit promises success but does not rule it out otherwise. Near the limit either
        // outcome is accepted, and the model follows what the store reported.
        if (store_->must_fit(files_, name, size)) {
            EXPECT_TRUE(stored);
        }
        if (stored) files_[name] = data;
    }

    // Taken by value on purpose of lifetime: a caller passes the key of the first map entry, which
    // erase destroys while the name is still needed for the message.
    void remove(const std::string name) {
        const bool removed = store_->remove(name);
        // Removal must succeed exactly when the model held the file, so removing an unknown name
        // has to fail.
        EXPECT_EQ(removed, files_.erase(name) == 1) << name;
    }

    void check_all(std::mt19937& random) {
        std::vector<std::string> listed = store_->names();
        // The store lists names in its own order and the map in sorted order, so they are compared
        // sorted. A name listed twice would still show.
        std::sort(listed.begin(), listed.end());
        std::vector<std::string> expected;
        for (const auto& [name, data] : files_) expected.push_back(name);
        EXPECT_EQ(listed, expected);
        for (const auto& [name, data] : files_) {
            const auto out = dir_ / "out";
            ASSERT_TRUE(store_->get(name, out)) << name;
            // Compared as a plain truth value, so a mismatch does not print megabytes of contents.
            EXPECT_TRUE(ReadHostFile(out) == data) << "get " << name;
            // Empty files are left out, because the remainder by a size of zero is undefined.
            for (int i = 0; i < 3 && !data.empty(); ++i) {
                const auto offset = static_cast<std::uint32_t>(random() % data.size());
                // At least one byte and at most up to the end of the file: for 1000 bytes and
                // offset 900 the count is 1 to 100.
                const auto count = static_cast<std::uint32_t>(1 + random() % (data.size() - offset));
                const std::optional<Bytes> piece = store_->cat(name, offset, count);
                ASSERT_TRUE(piece.has_value()) << name;
                EXPECT_TRUE(std::equal(piece->begin(), piece->end(), data.begin() + offset))
                    << "cat " << name << " " << offset << " " << count;
            }
        }
    }

    testsupport::TempDir dir_;
    std::unique_ptr<Store> store_;
    Model files_;
};

TEST_P(RandomSequenceTest, EveryFileReadsBackAsTheModelSays) {
    const Case& c = GetParam();
    // The file space in bytes, with 256 sectors held back for the stores' own tables: 8192
    // reserved sectors give 7936 * 512 = 4063232.
    const std::uint32_t area = (c.reserved - 256) * 512;
    // First a sequence that leaves only scattered gaps: a put that needs them all
    // together makes the zone table compact.
    put("a", area / 8, 1);
    put("big", area / 2, 2);
    put("c", area / 8, 3);
    remove("a");
    // After "a" is gone, about 1/8 of the area is free at the front and 1/4 at the end. "x" needs
    // 5/16, more than either gap but less than the 3/8 they make together.
    put("x", area / 4 + area / 16, 4);
    EXPECT_EQ(files_.count("x"), 1u);

    // The seed depends on the case alone, so a failing sequence repeats on the next run while the
    // cases differ from one another.
    std::mt19937 random(c.reserved + static_cast<std::uint32_t>(c.model) * 7 + (c.hidden ? 1 : 0));
    for (int step = 0; step < c.steps; ++step) {
        // Eight names for many steps, so puts often meet an existing file and removals often hit
        // one.
        const std::string name = "f" + std::to_string(random() % 8);
        switch (random() % 4) {
        case 0:
            // Takes a file that surely exists. With no files left, the random name is used and the
            // removal has to fail.
            remove(files_.empty() ? name : files_.begin()->first);
            break;
        case 1:
            remove(name);
            break;
        default:
            // About half the steps put a file of less than a sixth of the area, possibly an empty
            // one. The seed changes with each step, so old contents under the same name can be
            // told from new.
            put(name, static_cast<std::uint32_t>(random() % (area / 6)), 100 + static_cast<std::uint64_t>(step));
        }
    }
    // Checked before the last put as well, so damage done by the random steps is not blamed on it.
    check_all(random);
    // A last put that needs nearly everything left.
    std::uint64_t used = 0;
    for (const auto& [n, d] : files_) used += d.size();
    // Leaves an eighth of the area for rounding and tables. With less than half in use the file is
    // larger than 3/8 of the area, so the free space may again have to be joined; with more in use
    // the step is skipped.
    if (used < area / 2) put("last", static_cast<std::uint32_t>(area - used - area / 8), 999);
    check_all(random);
}

// 8192 sectors are 4 MiB and 131072 are 64 MiB. The large areas run fewer steps, since their files
// are up to 16 times as big.
const Case kCases[] = {
    {"ZoneOlderSmall", false, sim::Model::Older, 8192, 40},
    {"ZoneNewerSmall", false, sim::Model::M4190QT, 8192, 40},
    {"ZoneOlder64MiB", false, sim::Model::Older, 131072, 12},
    {"ZoneNewer64MiB", false, sim::Model::M4190, 131072, 12},
    {"HiddenOlderSmall", true, sim::Model::Older, 8192, 40},
    {"HiddenNewerSmall", true, sim::Model::M4190, 8192, 40},
    {"HiddenOlder64MiB", true, sim::Model::Variant, 131072, 12},
    {"HiddenNewer64MiB", true, sim::Model::M4190QT, 131072, 12},
};

INSTANTIATE_TEST_SUITE_P(Sequences, RandomSequenceTest, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace wqx::test
