/*
 * Embeds the boot programs as constant byte arrays and hands out read-only views, which stay valid
 * for the whole run.
 */
#include "partition/fat_boot_code.h"

namespace wqx::partition {

namespace {

// The programs, assembled from boot/*.S at build time.
constexpr std::uint8_t kMbrLoader[] = {
#include "mbr_loader_text.inc"
};
constexpr std::uint8_t kFat1216Boot[] = {
#include "fat1216_boot_text.inc"
};
constexpr std::uint8_t kFat32Boot[] = {
#include "fat32_boot_part1.inc"
};
constexpr std::uint8_t kFat32Boot2[] = {
#include "fat32_boot_part2.inc"
};

}  // namespace

// The span's length is the array's, so the MBR builder's texts follow the code whatever its size.
std::span<const std::uint8_t> MbrLoaderCode() { return kMbrLoader; }
std::span<const std::uint8_t> Fat1216BootCode() { return kFat1216Boot; }
std::span<const std::uint8_t> Fat32BootCode() { return kFat32Boot; }
std::span<const std::uint8_t> Fat32BootCode2() { return kFat32Boot2; }

}  // namespace wqx::partition
