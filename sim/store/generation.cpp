#include <array>
#include <atomic>
#include <bit>
#include <utility>

#include "sim/store/file_system.h"
#include "sim/store/store.h"

namespace wqx::sim {

namespace {

using Counter = std::array<std::uint8_t, 8>;

// Little-endian; a short file (a counter being created) reads its missing bytes as zero.
std::uint64_t decode(const Counter& bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

Counter encode(std::uint64_t value) {
    Counter bytes{};
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

std::uint64_t read_counter(const FileHandle& handle, const fs::path& file) {
    Counter bytes{};
    if (read_once_at(handle, bytes, 0) < 0) throw_system_error(file, "cannot read the counter");
    return decode(bytes);
}

}  // namespace

Generation::Generation(fs::path file) : file_(std::move(file)) {}

Generation::Descriptor::~Descriptor() {
    if (std::uint64_t* page = mapped.load(); page != nullptr) unmap_shared(page, sizeof(Counter));
}

const FileHandle* Generation::descriptor(bool create) const {
    if (descriptor_->file) return &descriptor_->file;
    FileHandle file = open_file(file_, create ? OpenMode::ReadWriteCreate : OpenMode::ReadWrite);
    if (!file && !create && last_error() == FsError::NotFound) return nullptr;
    if (!file) throw_system_error(file_, "cannot open the counter");
    descriptor_->file = std::move(file);
    map(descriptor_->file);
    return &descriptor_->file;
}

// A file shorter than the counter (one being created) is read through pread until it
// holds all 8 bytes: a mapped page beyond the end of a file cannot be touched.
void Generation::map(const FileHandle& file) const {
    if constexpr (std::endian::native != std::endian::little) return;
    FileInfo info;
    if (descriptor_->mapped.load(std::memory_order_relaxed) != nullptr || !file_info(file, info) ||
        info.size < sizeof(Counter))
        return;
    if (void* page = map_shared(file, sizeof(Counter)); page != nullptr)
        descriptor_->mapped.store(static_cast<std::uint64_t*>(page), std::memory_order_release);
}

std::uint64_t Generation::read() const {
    if (std::uint64_t* page = descriptor_->mapped.load(std::memory_order_acquire); page != nullptr)
        return std::atomic_ref(*page).load(std::memory_order_acquire);
    const std::lock_guard guard(descriptor_->mutex);
    const FileHandle* file = descriptor(false);
    if (file == nullptr) return 0;
    map(*file);
    return read_counter(*file, file_);
}

// Rewritten in place, 8 bytes within one page, which a kill cannot tear; pollers only
// compare values, so the file never needs replacing.
std::uint64_t Generation::bump() {
    const std::lock_guard guard(descriptor_->mutex);
    const FileHandle& file = *descriptor(true);
    if (std::uint64_t* page = descriptor_->mapped.load(std::memory_order_relaxed); page != nullptr) {
        const std::atomic_ref counter(*page);
        const std::uint64_t next = counter.load(std::memory_order_relaxed) + 1;
        counter.store(next, std::memory_order_release);
        return next;
    }
    const std::uint64_t next = read_counter(file, file_) + 1;
    const Counter bytes = encode(next);
    if (!write_at(file, bytes, 0)) throw_system_error(file_, "cannot write the counter");
    map(file);
    return next;
}

}  // namespace wqx::sim
