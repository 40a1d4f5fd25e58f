// Formatting a 32 GiB run through the FAT32 writer into a sparse file, side by side
// with mkfs.fat -F 32 -s 64 (the same 64 sectors per cluster) on a sparse file of the
// same size. Both end with the data on disk: mkfs.fat syncs before it exits, and the
// writer's run is synced the same way.
#include <cstdio>
#include <filesystem>
#include <string>

#include "image_file.h"
#include "paired.h"
#include "partition/fat_writer.h"

namespace {

using namespace wqx;
using partition::testing::ImageFile;
using partition::testing::TempDir;

constexpr std::uint64_t kRunBytes = 32ULL << 30;
constexpr auto kRunSectors = static_cast<std::uint32_t>(kRunBytes / partition::kSectorSize);
constexpr std::uint32_t kT = 32;

}  // namespace

int main(int argc, char** argv) {
    const TempDir dir("wqx-perf-format");
    const auto ours_path = dir.path() / "run.img";
    const auto peer_path = dir.path() / "peer.img";
    const perf::Side ours{"FAT32 writer", [&] {
                              std::filesystem::remove(ours_path);
                              ImageFile image(ours_path, kRunSectors);
                              return perf::timed([&] {
                                  const bool ok = partition::FormatRun(image, 0, kRunSectors, kT, "") == 1;
                                  image.sync();
                                  return ok;
                              });
                          }};
    const perf::Side peer{"mkfs.fat -F 32 -s 64", [&] {
                              std::filesystem::remove(peer_path);
                              { ImageFile sparse(peer_path, kRunSectors); }
                              return perf::run_program({"mkfs.fat", "-F", "32", "-s", "64", peer_path.string()});
                          }};
    return perf::compare("format 32 GiB, both synced", ours, peer, perf::rounds_from(argc, argv, 3)).ok ? 0 : 1;
}
