#include "host/linux/blkid_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "host/linux/system_libraries.h"

namespace wqx::host::linux_host {

namespace {

struct ProbeFree {
    void operator()(blkid_struct_probe* p) const { blkid_calls().blkid_free_probe(p); }
};
using Probe = std::unique_ptr<blkid_struct_probe, ProbeFree>;

std::string value_of(blkid_probe probe, const char* name) {
    const char* data = nullptr;
    return blkid_calls().blkid_probe_lookup_value(probe, name, &data, nullptr) == 0 && data ? data : "";
}

std::optional<std::string> library_name(const std::string& type, const std::string& version) {
    if (type == "vfat") return version == "FAT32" ? "FAT32" : "FAT";
    if (type == "ntfs") return "NTFS";
    if (type == "iso9660") return "CDFS";
    return std::nullopt;
}

// The file system in bytes [offset, offset + size) of the open unit (size 0: to its end).
std::optional<std::string> superblock_at(int fd, blkid_loff_t offset, blkid_loff_t size) {
    Probe probe(blkid_calls().blkid_new_probe());
    if (!probe || blkid_calls().blkid_probe_set_device(probe.get(), fd, offset, size) != 0) return std::nullopt;
    blkid_calls().blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_calls().blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
    if (blkid_calls().blkid_do_safeprobe(probe.get()) != 0) return std::nullopt;
    return library_name(value_of(probe.get(), "TYPE"), value_of(probe.get(), "VERSION"));
}

// The byte range of the unit's first partition; false without a partition table.
bool first_partition(int fd, blkid_loff_t& offset, blkid_loff_t& size) {
    Probe probe(blkid_calls().blkid_new_probe());
    if (!probe || blkid_calls().blkid_probe_set_device(probe.get(), fd, 0, 0) != 0) return false;
    blkid_calls().blkid_probe_enable_superblocks(probe.get(), 0);
    blkid_calls().blkid_probe_enable_partitions(probe.get(), 1);
    if (blkid_calls().blkid_do_fullprobe(probe.get()) != 0) return false;
    blkid_partlist list = blkid_calls().blkid_probe_get_partitions(probe.get());
    blkid_partition first = list ? blkid_calls().blkid_partlist_get_partition(list, 0) : nullptr;
    if (first == nullptr) return false;
    const blkid_loff_t sector = blkid_calls().blkid_probe_get_sectorsize(probe.get());
    offset = blkid_calls().blkid_partition_get_start(first) * sector;
    size = blkid_calls().blkid_partition_get_size(first) * sector;
    return true;
}

}  // namespace

std::optional<std::string> probed_file_system(const std::string& node, bool cdrom) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    blkid_loff_t offset = 0, size = 0;
    const auto name =
        !cdrom && first_partition(fd, offset, size) ? superblock_at(fd, offset, size) : superblock_at(fd, 0, 0);
    ::close(fd);
    return name;
}

}  // namespace wqx::host::linux_host
