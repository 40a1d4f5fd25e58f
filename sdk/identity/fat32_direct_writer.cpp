/*
 * Lays an MBR and a FAT32 volume over a run of sectors through a SectorIo. WriteDirectFat32 works
 * in disk order: MBR run, reserved region, both FATs, root cluster, each stage built in memory and
 * sent only after the one before it succeeded. The sector contents come from the shared partition
 * builders, with a few fields overwritten here. Nothing is rolled back, so a failure leaves the
 * earlier stages on the medium.
 */
#include "identity/fat32_direct_writer.h"

#include <algorithm>
#include <vector>

#include "identity/fat32_direct_layout.h"
#include "partition/fat_writer.h"

namespace wqx::identity {

namespace {

using partition::FatLayout;
using partition::kSectorSize;
using partition::Sector;

// Where this formatter's sectors differ from the other FAT32 writer's.
constexpr std::size_t kDiskSignatureOffset = 440;
constexpr std::uint8_t kDiskSignature[] = {0x18, 0x2E, 0x07, 0xC3};
constexpr std::size_t kOemOffset = 3;
constexpr char kOem[] = "MSDOS5.0";
constexpr std::size_t kSectorsPerTrackOffset = 24;
constexpr std::uint8_t kSectorsPerTrack = 63;
constexpr std::size_t kDriveNumberOffset = 64;
constexpr std::size_t kSerialOffset = 67;

constexpr std::uint32_t kMbrRunSectors = kDirectPartitionOffset;  // the MBR and 31 zero sectors
constexpr std::uint32_t kBootRecordSectors = 3;                   // boot, FSInfo, second boot code

using Buffer = std::vector<std::uint8_t>;

// The vector is value-initialised, so a sector that no caller fills with Place is written as
// zeros.
Buffer Sectors(std::uint32_t count) { return Buffer(std::size_t{count} * kSectorSize); }

void Place(Buffer& buffer, std::uint32_t index, const Sector& sector) {
    std::copy(sector.begin(), sector.end(), buffer.begin() + static_cast<std::ptrdiff_t>(index * kSectorSize));
}

// What the MBR needs before the cluster size is known.
FatLayout MbrOnlyLayout(std::uint32_t run_start, std::uint32_t run_length) {
    FatLayout l;
    l.run_start = run_start;
    l.run_length = run_length;
    l.sectors_per_track = kDirectPartitionOffset;
    l.type = partition::FatType::Fat32;
    // Cannot wrap: DirectRunFits has already required at least 33 sectors, and a run of exactly 33
    // gives 0.
    l.partition_length = run_length - kDirectUnusedSectors;
    l.mbr = partition::Fat32MbrEntry(run_length, kDirectPartitionOffset);
    return l;
}

bool WriteMbrRun(partition::SectorIo& io, const FatLayout& l) {
    Buffer run = Sectors(kMbrRunSectors);
    Place(run, 0, BuildDirectMbr(l));
    return io.write(l.run_start, kMbrRunSectors, run.data());
}

bool WriteReservedRegion(partition::SectorIo& io, const FatLayout& l, const VolumeSerial& serial) {
    Buffer region = Sectors(l.reserved_sectors);
    const Sector record[kBootRecordSectors] = {BuildDirectBootSector(l, serial), partition::BuildFat32FsInfo(),
                                               partition::BuildFat32BootSector2()};
    // With the backup at sector 6 the copies land in sectors 6 to 8. The reserved region has at
    // least 32 sectors, so both sets fit and the sectors between and after them stay zero.
    for (std::uint32_t i = 0; i < kBootRecordSectors; ++i) {
        Place(region, i, record[i]);
        Place(region, partition::kFat32BackupBootSector + i, record[i]);
    }
    return io.write(l.PartitionStart(), l.reserved_sectors, region.data());
}

// Both FATs as one run, handed over in chunks of whole pieces so that no FAT is held
// whole; the first failing chunk ends it.
bool WriteFats(partition::SectorIo& io, const FatLayout& l) {
    const std::uint32_t total = partition::kFatCopies * l.fat_sectors;
    Buffer chunk = Sectors(std::min(partition::kFatChunkSectors, total));
    const Sector first = partition::BuildFirstFatSector(partition::FatType::Fat32);
    for (std::uint32_t done = 0; done < total;) {
        const std::uint32_t count = std::min(partition::kFatChunkSectors, total - done);
        // The buffer is reused, so the first sector of a FAT placed in an earlier chunk has to be
        // cleared or it would repeat in this one.
        std::fill(chunk.begin(), chunk.end(), 0);
        for (std::uint32_t copy = 0; copy < partition::kFatCopies; ++copy) {
            const std::uint32_t at = copy * l.fat_sectors;
            // Only the chunk that covers the start of a copy gets its first sector. With FATs of
            // 1000 sectors and chunks of, say, 128, the second copy starts in the chunk at 896, at
            // index 104.
            if (at >= done && at < done + count) Place(chunk, at - done, first);
        }
        if (!io.write(l.FatStart(0) + done, count, chunk.data())) return false;
        done += count;
    }
    return true;
}

// Write and read failures share one counter, and a failed read starts again with the write.
int WriteCheckedRoot(partition::SectorIo& io, const FatLayout& l) {
    Buffer root = Sectors(l.sectors_per_cluster);
    Place(root, 0, partition::BuildFirstRootSector(l));
    Buffer back(root.size());
    for (int failures = 0; failures < kRootAttempts;) {
        if (!io.write(l.RootStart(), l.sectors_per_cluster, root.data())) {
            ++failures;
            continue;
        }
        // Clears what a failed read may have left, so that the comparison rests on this attempt's
        // data alone.
        std::fill(back.begin(), back.end(), 0);
        if (!io.read(l.RootStart(), l.sectors_per_cluster, back.data())) {
            ++failures;
            continue;
        }
        // Only failed transfers are retried; data that reads back different ends the format at
        // once.
        return back == root ? 1 : 0;
    }
    return 0;
}

}  // namespace

Sector BuildDirectMbr(const FatLayout& layout) {
    Sector s = partition::BuildMbr(layout);
    std::copy(std::begin(kDiskSignature), std::end(kDiskSignature), s.begin() + kDiskSignatureOffset);
    return s;
}

Sector BuildDirectBootSector(const FatLayout& layout, const VolumeSerial& serial) {
    Sector s = partition::BuildFat32BootSector(layout);
    // Eight characters without the terminating zero, filling bytes 3 to 10; a ninth would
    // overwrite the field behind them.
    std::copy_n(kOem, sizeof kOem - 1, s.begin() + kOemOffset);
    // A 16-bit little-endian field: 63 in the low byte, 0 in the high one.
    s[kSectorsPerTrackOffset] = kSectorsPerTrack;
    s[kSectorsPerTrackOffset + 1] = 0;
    s[kDriveNumberOffset] = 0;
    std::copy(serial.begin(), serial.end(), s.begin() + kSerialOffset);
    return s;
}

int WriteDirectFat32(partition::SectorIo& io, std::uint32_t run_start, std::uint32_t run_length, std::string_view label,
                     const VolumeSerial& serial) {
    if (!DirectRunFits(run_start, run_length)) return 0;
    // Goes out before the layout is computed, so a run that turns out too short for FAT32 has its
    // first 32 sectors overwritten all the same.
    if (!WriteMbrRun(io, MbrOnlyLayout(run_start, run_length))) return 0;
    const auto layout = ComputeDirectFat32Layout(run_start, run_length, label);
    if (!layout) return 0;
    if (!WriteReservedRegion(io, *layout, serial) || !WriteFats(io, *layout)) return 0;
    return WriteCheckedRoot(io, *layout);
}

}  // namespace wqx::identity
