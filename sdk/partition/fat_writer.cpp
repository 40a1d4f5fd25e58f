#include "partition/fat_writer.h"

#include <algorithm>
#include <vector>

#include "partition/fat_sectors.h"

namespace wqx::partition {

namespace {

constexpr int kFormatFailed = 0;
constexpr int kFormatWritten = 1;

// FAT32 boot record: sectors 0 to 2, repeated at 6 to 8.
constexpr std::uint32_t kFat32BootRecordSectors = 3;

using Buffer = std::vector<std::uint8_t>;

Buffer Sectors(std::uint32_t count) { return Buffer(std::size_t{count} * kSectorSize); }

void Place(Buffer& buffer, std::uint32_t index, const Sector& sector) {
    std::copy(sector.begin(), sector.end(), buffer.begin() + static_cast<std::ptrdiff_t>(index * kSectorSize));
}

// One FAT copy: its first sector, then zeros, in chunks that reuse one buffer. Every
// chunk is attempted, as every piece of a single transfer would be.
bool WriteFatCopy(SectorIo& io, const FatLayout& l, std::uint32_t copy, Buffer& chunk) {
    const std::uint32_t lba = l.FatStart(copy);
    bool ok = true;
    Place(chunk, 0, BuildFirstFatSector(l.type));
    for (std::uint32_t done = 0; done < l.fat_sectors;) {
        const std::uint32_t count = std::min(kFatChunkSectors, l.fat_sectors - done);
        ok = io.write(lba + done, count, chunk.data()) && ok;
        if (done == 0) Place(chunk, 0, Sector{});
        done += count;
    }
    return ok;
}

bool WriteFatCopies(SectorIo& io, const FatLayout& l) {
    Buffer chunk = Sectors(std::min(kFatChunkSectors, l.fat_sectors));
    for (std::uint32_t copy = 0; copy < kFatCopies; ++copy) {
        if (!WriteFatCopy(io, l, copy, chunk)) return false;
    }
    return true;
}

bool WriteRootDirectory(SectorIo& io, const FatLayout& l) {
    Buffer root = Sectors(l.RootSectors());
    Place(root, 0, BuildFirstRootSector(l));
    return io.write(l.RootStart(), l.RootSectors(), root.data());
}

// The MBR track in one write. A unit that answers the read-back with anything but the
// MBR (a failed read included) gets the track once more; neither write decides the result.
void WriteMbrTrack(SectorIo& io, const FatLayout& l, const Sector& mbr) {
    Buffer track = Sectors(l.sectors_per_track);
    Place(track, 0, mbr);
    io.write(l.run_start, l.sectors_per_track, track.data());
    Sector back{};
    if (!io.read(l.run_start, 1, back.data()) || back != mbr) io.write(l.run_start, l.sectors_per_track, track.data());
}

int WriteFat1216Volume(SectorIo& io, const FatLayout& l) {
    WriteMbrTrack(io, l, BuildMbr(l));
    io.write(l.PartitionStart(), 1, BuildFat1216BootSector(l).data());
    if (!WriteFatCopies(io, l)) return kFormatFailed;
    WriteRootDirectory(io, l);
    return kFormatWritten;
}

bool WriteFat32Track(SectorIo& io, const FatLayout& l) {
    if (!io.write(l.run_start, 1, BuildMbr(l).data())) return false;
    const Sector zero{};
    for (std::uint32_t i = 1; i < l.sectors_per_track; ++i) {
        if (!io.write(l.run_start + i, 1, zero.data())) return false;
    }
    return true;
}

// Sectors 0 to 32 of the partition; whatever R is beyond them is left as it was.
bool WriteFat32BootRecord(SectorIo& io, const FatLayout& l) {
    const std::uint32_t q = l.PartitionStart();
    const Sector boot = BuildFat32BootSector(l);
    const Sector info = BuildFat32FsInfo();
    const Sector boot2 = BuildFat32BootSector2();
    if (!io.write(q, 1, boot.data()) || !io.write(q + 1, 1, info.data())) return false;
    io.write(q + 2, 1, boot2.data());

    constexpr std::uint32_t kRest = kFat32WrittenBootSectors - kFat32BootRecordSectors;
    Buffer rest = Sectors(kRest);
    const std::uint32_t backup = kFat32BackupBootSector - kFat32BootRecordSectors;
    Place(rest, backup, boot);
    Place(rest, backup + 1, info);
    Place(rest, backup + 2, boot2);
    return io.write(q + kFat32BootRecordSectors, kRest, rest.data());
}

int WriteFat32Volume(SectorIo& io, const FatLayout& l) {
    const bool ok =
        WriteFat32Track(io, l) && WriteFat32BootRecord(io, l) && WriteFatCopies(io, l) && WriteRootDirectory(io, l);
    return ok ? kFormatWritten : kFormatFailed;
}

}  // namespace

int WriteFatVolume(SectorIo& io, const FatLayout& layout) {
    return layout.type == FatType::Fat32 ? WriteFat32Volume(io, layout) : WriteFat1216Volume(io, layout);
}

int FormatRun(SectorIo& io, std::uint32_t run_start, std::uint32_t run_length, std::uint32_t sectors_per_track,
              std::string_view label) {
    const std::optional<FatLayout> layout = ComputeFatLayout(run_start, run_length, sectors_per_track, label);
    return layout ? WriteFatVolume(io, *layout) : kFormatFailed;
}

}  // namespace wqx::partition
