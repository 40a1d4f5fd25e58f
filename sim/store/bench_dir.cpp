#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "sim/store/change_batch.h"
#include "sim/store/file_system.h"
#include "sim/store/store.h"

namespace wqx::sim {

namespace {

// The error names the path that is in the way, which is not always the bench's own.
void make_folder(const fs::path& bench, const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    if (fs::exists(fs::symlink_status(folder, ec)))
        throw StoreError(bench, "cannot create the bench: " + folder.string() + " is there and is not a folder");
    fs::create_directories(folder, ec);
    if (ec) throw StoreError(bench, "cannot create the bench: " + folder.string() + ": " + ec.message());
}

}  // namespace

BenchDir::BenchDir(fs::path dir) : dir_(std::move(dir)), generation_(dir_ / "bench.gen") {}

fs::path BenchDir::bench_file() const { return dir_ / "bench.json"; }

fs::path BenchDir::lock_file() const { return dir_ / "bench.lock"; }

BenchDir BenchDir::create(const fs::path& dir, const nlohmann::json& initial) {
    return create(dir, [&](const BenchDir&) { return initial; });
}

BenchDir BenchDir::create(const fs::path& dir, const std::function<nlohmann::json(const BenchDir&)>& initial) {
    make_folder(dir, dir);
    make_folder(dir, dir / "devices");
    BenchDir bench(dir);
    // Under the lock, so that two processes creating one bench agree on its content;
    // a corrupt bench.json throws here and is left as it is.
    const FileLock lock(bench.lock_file());
    if (!read_json(bench.bench_file())) write_json_atomic(bench.bench_file(), initial(bench));
    return bench;
}

BenchDir BenchDir::open(const fs::path& dir) {
    BenchDir bench(dir);
    (void)bench.read();
    return bench;
}

BenchDir::Opened BenchDir::open_reading(const fs::path& dir) {
    BenchDir bench(dir);
    const std::uint64_t generation = bench.generation();
    nlohmann::json document = bench.read();
    return {std::move(bench), generation, std::move(document)};
}

bool BenchDir::exists(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "bench.json", ec);
}

std::string BenchDir::access_problem(const fs::path& dir) {
    std::error_code ec;
    static_cast<void>(fs::status(dir / "bench.json", ec));  // only the error matters
    if (!ec || ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return {};
    return (dir / "bench.json").string() + ": " + ec.message();
}

nlohmann::json BenchDir::read() const {
    auto doc = read_json(bench_file());
    if (!doc) throw StoreError(bench_file(), "there is no bench here");
    return std::move(*doc);
}

// The document is written before the generation moves: a poller that sees the new
// generation always reads the new document. The changes this process's threads ask for
// at once are written together, and each moves the generation by one. The rename is made
// durable after the lock is given back, so that the changes of many devices at once do
// not wait in turn for each other's folder syncs; the change is on disk when this returns.
void BenchDir::update(const std::function<bool(nlohmann::json&)>& change) {
    ChangeBatches::of(dir_).run(change, [this](std::span<ChangeBatches::Request* const> batch) {
        {
            const FileLock lock(lock_file());
            nlohmann::json doc = read();
            const std::size_t changed = apply_changes(batch, doc);
            if (changed == 0) return;
            write_json_atomic(bench_file(), doc, FolderSync::ByCaller);
            for (std::size_t i = 0; i < changed; ++i) generation_.bump();
        }
        sync_folder(dir_);
    });
}

fs::path BenchDir::device_path(std::uint32_t id) const { return dir_ / "devices" / std::to_string(id); }

DeviceDir BenchDir::device(std::uint32_t id) const { return DeviceDir(device_path(id)); }

std::vector<std::uint32_t> BenchDir::device_folders() const {
    std::vector<std::uint32_t> ids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_ / "devices", ec)) {
        const std::string name = entry.path().filename().string();
        std::uint32_t id = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
        if (error == std::errc{} && end == name.data() + name.size() && std::to_string(id) == name &&
            entry.is_directory(ec))
            ids.push_back(id);
    }
    if (ec) throw StoreError(dir_ / "devices", "cannot list the device folders: " + ec.message());
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace wqx::sim
