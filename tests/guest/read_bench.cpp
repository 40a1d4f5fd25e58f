// Throughput of 64 KiB reads through the native transport (READ(10) with SG_IO on the
// unit's sg node) beside plain reads of the unit's block device with the same block
// size and the same byte count, both uncached, in the same run. Prints both rates and
// their ratio; fails when the two paths read different bytes (the rates are not judged).
//
//   wqx-guest-bench LETTER MIB
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/host.h"
#include "host/linux/native_host.h"

namespace {

constexpr std::uint32_t kBlock = 64 * 1024;
constexpr std::uint32_t kSectors = kBlock / 512;

// FNV-1a over everything one path read.
void digest(std::uint64_t& hash, const std::uint8_t* bytes, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
}
constexpr std::uint64_t kDigestStart = 0xCBF29CE484222325ull;

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

bool native_reads(char letter, std::uint32_t count, std::uint8_t* buffer, std::uint64_t& hash) {
    wqx::host::Volumes& volumes = wqx::host::current().volumes();
    const wqx::host::Handle h = volumes.open(letter);
    if (h == wqx::host::kInvalidHandle) return false;
    bool ok = true;
    for (std::uint32_t i = 0; i < count && ok; ++i) {
        wqx::host::PassThrough r;
        const std::uint32_t lba = i * kSectors;
        r.cdb[0] = 0x28;
        r.cdb[2] = static_cast<std::uint8_t>(lba >> 24);
        r.cdb[3] = static_cast<std::uint8_t>(lba >> 16);
        r.cdb[4] = static_cast<std::uint8_t>(lba >> 8);
        r.cdb[5] = static_cast<std::uint8_t>(lba);
        r.cdb[8] = kSectors;
        r.cdb_length = 10;
        r.direction = wqx::host::DataDirection::In;
        r.buffer = buffer;
        r.length = kBlock;
        r.timeout_seconds = 5;
        ok = volumes.send(h, r);
        digest(hash, buffer, kBlock);
    }
    volumes.close(h);
    return ok;
}

bool block_reads(const std::string& node, std::uint32_t count, std::uint8_t* buffer, std::uint64_t& hash) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_DIRECT);
    if (fd < 0) return false;
    bool ok = true;
    for (std::uint32_t i = 0; i < count && ok; ++i) {
        ok = ::pread(fd, buffer, kBlock, static_cast<off_t>(i) * kBlock) == kBlock;
        digest(hash, buffer, kBlock);
    }
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wqx-guest-bench LETTER MIB\n");
        return 2;
    }
    const char letter = argv[1][0];
    const std::uint32_t count = static_cast<std::uint32_t>(std::atoi(argv[2])) * 16;
    const auto nodes = wqx::host::native_unit_nodes(letter);
    if (!nodes || nodes->block.empty()) {
        std::fprintf(stderr, "no block device on %c:\n", letter);
        return 1;
    }
    void* memory = nullptr;
    if (posix_memalign(&memory, 4096, kBlock) != 0) return 1;
    std::unique_ptr<std::uint8_t, decltype(&std::free)> buffer(static_cast<std::uint8_t*>(memory), &std::free);
    const double mib = count / 16.0;
    // Alternating rounds, the best of each, so neither side profits from going first.
    double native = 1e9, block = 1e9;
    for (int round = 0; round < 2; ++round) {
        std::uint64_t native_hash = kDigestStart, block_hash = kDigestStart;
        auto t = std::chrono::steady_clock::now();
        if (!native_reads(letter, count, buffer.get(), native_hash))
            return std::fprintf(stderr, "native read failed\n"), 1;
        native = std::min(native, seconds_since(t));
        t = std::chrono::steady_clock::now();
        if (!block_reads(nodes->block, count, buffer.get(), block_hash))
            return std::fprintf(stderr, "block read failed\n"), 1;
        block = std::min(block, seconds_since(t));
        if (native_hash != block_hash) return std::fprintf(stderr, "the two paths read different bytes\n"), 1;
    }
    std::printf("native READ(10) 64 KiB: %.2f MiB/s\n", mib / native);
    std::printf("block device 64 KiB: %.2f MiB/s\n", mib / block);
    std::printf("ratio native/block %.2f\n", block / native);
    return 0;
}
