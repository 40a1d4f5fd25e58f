#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <utility>

#include "sim/store/posix_io.h"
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

std::uint64_t read_counter(int fd, const fs::path& file) {
    Counter bytes{};
    ssize_t n = 0;
    do {
        n = ::pread(fd, bytes.data(), bytes.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw_errno(file, "cannot read the counter");
    return decode(bytes);
}

}  // namespace

Generation::Generation(fs::path file) : file_(std::move(file)) {}

Generation::Descriptor::~Descriptor() {
    if (std::uint64_t* page = mapped.load(); page != nullptr) ::munmap(page, sizeof(Counter));
    if (fd >= 0) ::close(fd);
}

int Generation::descriptor(bool create) const {
    if (descriptor_->fd >= 0) return descriptor_->fd;
    UniqueFd fd = open_fd(file_, create ? (O_RDWR | O_CREAT | O_CLOEXEC) : (O_RDWR | O_CLOEXEC));
    if (!fd && !create && errno == ENOENT) return -1;
    if (!fd) throw_errno(file_, "cannot open the counter");
    descriptor_->fd = fd.release();
    map(descriptor_->fd);
    return descriptor_->fd;
}

// A file shorter than the counter (one being created) is read through pread until it
// holds all 8 bytes: a mapped page beyond the end of a file cannot be touched.
void Generation::map(int fd) const {
    if constexpr (std::endian::native != std::endian::little) return;
    struct stat st {};
    if (descriptor_->mapped.load(std::memory_order_relaxed) != nullptr || ::fstat(fd, &st) != 0 ||
        st.st_size < static_cast<off_t>(sizeof(Counter)))
        return;
    void* page = ::mmap(nullptr, sizeof(Counter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page != MAP_FAILED) descriptor_->mapped.store(static_cast<std::uint64_t*>(page), std::memory_order_release);
}

std::uint64_t Generation::read() const {
    if (std::uint64_t* page = descriptor_->mapped.load(std::memory_order_acquire); page != nullptr)
        return std::atomic_ref(*page).load(std::memory_order_acquire);
    const std::lock_guard guard(descriptor_->mutex);
    const int fd = descriptor(false);
    if (fd < 0) return 0;
    map(fd);
    return read_counter(fd, file_);
}

// Rewritten in place, 8 bytes within one page, which a kill cannot tear; pollers only
// compare values, so the file never needs replacing.
std::uint64_t Generation::bump() {
    const std::lock_guard guard(descriptor_->mutex);
    const int fd = descriptor(true);
    if (std::uint64_t* page = descriptor_->mapped.load(std::memory_order_relaxed); page != nullptr) {
        const std::atomic_ref counter(*page);
        const std::uint64_t next = counter.load(std::memory_order_relaxed) + 1;
        counter.store(next, std::memory_order_release);
        return next;
    }
    const std::uint64_t next = read_counter(fd, file_) + 1;
    const Counter bytes = encode(next);
    if (!pwrite_all(fd, bytes, 0)) throw_errno(file_, "cannot write the counter");
    map(fd);
    return next;
}

}  // namespace wqx::sim
