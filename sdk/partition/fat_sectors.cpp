#include "partition/fat_sectors.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "common/byte_order.h"
#include "partition/fat_boot_code.h"

namespace wqx::partition {

namespace {

constexpr std::size_t kBootMarkOffset = 510;  // 0x55 0xAA ends the MBR and every boot sector
constexpr std::uint8_t kMediaFixed = 0xF8;
constexpr std::uint8_t kDriveFixed = 0x80;
constexpr std::uint8_t kExtendedBootSignature = 0x29;
constexpr std::uint8_t kPartitionActive = 0x80;
constexpr std::uint8_t kAttrVolumeLabel = 0x08;

// MBR layout.
constexpr std::size_t kMbrCodeBytes = 440;
constexpr std::size_t kMbrSignatureOffset = 440;
constexpr std::size_t kMbrEntryOffset = 446;
// The partition starts at head 1, sector 1, cylinder 0.
constexpr std::array<std::uint8_t, 3> kMbrStartChs{0x01, 0x01, 0x00};

// What differs between the MBRs of the two writers: disk signature and loader texts (no
// active entry, read failed, no boot mark).
struct MbrVariant {
    std::array<std::uint8_t, 4> signature;
    std::array<std::string_view, 3> texts;
};

constexpr MbrVariant kFat1216Mbr{
    {0x0A, 0x0B, 0x0C, 0x0D},
    {"No active partition\r\n", "Partition not found\r\n", "Partition not found\r\n"},
};

// Traditional Chinese, Big5: "找不到作用中的分割區" (no active partition),
// "讀取開機磁區失敗" (reading the boot sector failed), "開機磁區無效" (boot sector not valid).
constexpr MbrVariant kFat32Mbr{
    {0x08, 0x24, 0x09, 0x24},
    {"\xA7\xE4\xA4\xA3\xA8\xEC\xA7\x40\xA5\xCE\xA4\xA4\xAA\xBA\xA4\xC0\xB3\xCE\xB0\xCF\r\n",
     "\xC5\xAA\xA8\xFA\xB6\x7D\xBE\xF7\xBA\xCF\xB0\xCF\xA5\xA2\xB1\xD1\r\n",
     "\xB6\x7D\xBE\xF7\xBA\xCF\xB0\xCF\xB5\x4C\xAE\xC4\r\n"},
};

// Fixed fields of the two boot sector kinds.
struct BootVariant {
    std::array<std::uint8_t, 3> jump;  // over the fields to the boot code
    std::string_view oem;
    std::uint32_t serial;      // the same for every volume
    std::uint16_t label_time;  // of the volume label entry
    std::uint16_t label_date;
};
constexpr BootVariant kFat1216Boot{{0xEB, 0x3C, 0x90}, "MSDOS5.0", 0xC2F8E4F2, 0x4000, 0x2EF3};  // 08:00:00, 2003-07-19
constexpr BootVariant kFat32Boot{{0xEB, 0x58, 0x90}, "MSWIN5.0", 0x217318D9, 0x5A56, 0x337E};    // 11:18:44, 2005-11-30

constexpr std::uint16_t kFat32Heads = 255;
constexpr std::uint16_t kHeadsFor63 = 64;  // FAT12/16 geometry with 63 sectors per track
constexpr std::uint16_t kHeadsOther = 16;
constexpr std::uint32_t kFsInfoUnknownFree = 0xFFFFFFFF;

void PutLe16(Sector& s, std::size_t at, std::uint32_t v) { common::StoreLe16(&s.at(at + 1) - 1, v); }
void PutLe32(Sector& s, std::size_t at, std::uint32_t v) { common::StoreLe32(&s.at(at + 3) - 3, v); }

void PutBytes(Sector& s, std::size_t at, std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), s.begin() + static_cast<std::ptrdiff_t>(at));
}

void PutText(Sector& s, std::size_t at, std::string_view text) {
    for (char c : text) s[at++] = static_cast<std::uint8_t>(c);
}

void PutBootMark(Sector& s) {
    s[kBootMarkOffset] = 0x55;
    s[kBootMarkOffset + 1] = 0xAA;
}

const MbrVariant& MbrVariantFor(const FatLayout& l) { return l.type == FatType::Fat32 ? kFat32Mbr : kFat1216Mbr; }
const BootVariant& BootVariantFor(const FatLayout& l) { return l.type == FatType::Fat32 ? kFat32Boot : kFat1216Boot; }

// Loader code, then its texts, their load addresses in the code's text table.
void PutMbrLoader(Sector& s, const MbrVariant& variant) {
    const std::span<const std::uint8_t> code = MbrLoaderCode();
    PutBytes(s, 0, code);
    std::size_t at = code.size();
    for (std::size_t i = 0; i < variant.texts.size(); ++i) {
        PutLe16(s, kMbrTextTableOffset + 2 * i, static_cast<std::uint32_t>(kMbrLoadAddress + at));
        PutText(s, at, variant.texts[i]);
        at += variant.texts[i].size() + 1;  // the zero that ends the text is already there
    }
}

void PutPartitionEntry(Sector& s, const FatLayout& l) {
    const std::size_t e = kMbrEntryOffset;
    s[e] = kPartitionActive;
    PutBytes(s, e + 1, kMbrStartChs);
    s[e + 4] = l.mbr.type;
    s[e + 5] = l.mbr.end_head;
    s[e + 6] = l.mbr.end_sector;
    s[e + 7] = l.mbr.end_cylinder;
    PutLe32(s, e + 8, l.sectors_per_track);
    PutLe32(s, e + 12, l.partition_length);
}

// Offsets 0 to 35, common to both kinds; the FAT32 kind leaves its 16-bit fields zero.
void PutCommonFields(Sector& s, const FatLayout& l, std::uint16_t heads) {
    const BootVariant& v = BootVariantFor(l);
    PutBytes(s, 0, v.jump);
    PutText(s, 3, v.oem);
    PutLe16(s, 11, kSectorSize);
    s[13] = static_cast<std::uint8_t>(l.sectors_per_cluster);
    PutLe16(s, 14, l.reserved_sectors);
    s[16] = kFatCopies;
    s[21] = kMediaFixed;
    PutLe16(s, 24, l.sectors_per_track);
    PutLe16(s, 26, heads);
    PutLe32(s, 28, l.sectors_per_track);  // hidden sectors: the partition's offset in the run
}

// Drive number, extended signature, serial, label and type text, at `at` (36 or 64).
void PutExtendedFields(Sector& s, const FatLayout& l, std::size_t at, std::string_view type_text) {
    s[at] = kDriveFixed;
    s[at + 2] = kExtendedBootSignature;
    PutLe32(s, at + 3, BootVariantFor(l).serial);
    PutBytes(s, at + 7, l.label);
    PutText(s, at + 18, type_text);
}

}  // namespace

Sector BuildMbr(const FatLayout& layout) {
    Sector s{};
    const MbrVariant& variant = MbrVariantFor(layout);
    PutMbrLoader(s, variant);
    PutBytes(s, kMbrSignatureOffset, variant.signature);
    PutPartitionEntry(s, layout);
    PutBootMark(s);
    return s;
}

Sector BuildFat1216BootSector(const FatLayout& layout) {
    Sector s{};
    const std::uint32_t p = layout.partition_length;
    const bool small = p < kSmallPartitionSectors;
    PutCommonFields(s, layout, layout.sectors_per_track == 63 ? kHeadsFor63 : kHeadsOther);
    PutLe16(s, 17, kRootEntries);
    PutLe16(s, 19, small ? p : 0);
    PutLe16(s, 22, layout.fat_sectors);
    PutLe32(s, 32, small ? 0 : p);
    PutExtendedFields(s, layout, 36, layout.type == FatType::Fat12 ? "FAT12   " : "FAT16   ");
    PutBytes(s, kFat1216BootCodeOffset, Fat1216BootCode());
    PutBootMark(s);
    return s;
}

Sector BuildFat32BootSector(const FatLayout& layout) {
    Sector s{};
    PutCommonFields(s, layout, kFat32Heads);
    PutLe32(s, 32, layout.partition_length);
    PutLe32(s, 36, layout.fat_sectors);
    PutLe32(s, 44, kFat32RootCluster);
    PutLe16(s, 48, kFat32FsInfoSector);
    PutLe16(s, 50, kFat32BackupBootSector);
    PutExtendedFields(s, layout, 64, "FAT32   ");
    PutBytes(s, kFat32BootCodeOffset, Fat32BootCode());
    PutBootMark(s);
    return s;
}

Sector BuildFat32FsInfo() {
    Sector s{};
    PutText(s, 0, "RRaA");
    PutText(s, 484, "rrAa");
    PutLe32(s, 488, kFsInfoUnknownFree);
    PutLe32(s, 492, kFat32RootCluster);  // next free cluster: the search starts at the root's
    PutBootMark(s);
    return s;
}

Sector BuildFat32BootSector2() {
    Sector s{};
    PutBytes(s, 0, Fat32BootCode2());
    PutBootMark(s);
    return s;
}

Sector BuildFirstFatSector(FatType type) {
    static constexpr std::array<std::uint8_t, 3> kFat12{kMediaFixed, 0xFF, 0xFF};
    static constexpr std::array<std::uint8_t, 4> kFat16{kMediaFixed, 0xFF, 0xFF, 0xFF};
    static constexpr std::array<std::uint8_t, 12> kFat32{kMediaFixed, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF,
                                                         0xFF,        0x0F, 0xFF, 0xFF, 0xFF, 0x0F};
    Sector s{};
    switch (type) {
    case FatType::Fat12:
        PutBytes(s, 0, kFat12);
        break;
    case FatType::Fat16:
        PutBytes(s, 0, kFat16);
        break;
    case FatType::Fat32:
        PutBytes(s, 0, kFat32);
        break;
    }
    return s;
}

Sector BuildFirstRootSector(const FatLayout& layout) {
    Sector s{};
    if (!layout.has_label) return s;
    const BootVariant& v = BootVariantFor(layout);
    PutBytes(s, 0, layout.label);
    s[11] = kAttrVolumeLabel;
    PutLe16(s, 22, v.label_time);
    PutLe16(s, 24, v.label_date);
    return s;
}

}  // namespace wqx::partition
