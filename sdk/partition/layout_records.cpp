#include "partition/layout_records.h"

#include <algorithm>

#include "access/disk_frame.h"
#include "access/family_table.h"
#include "partition/layout_fields.h"

namespace wqx::partition {

namespace {

// Where the user area's size is kept.
constexpr std::size_t kFlashTotalNewer = 28;    // big-endian
constexpr std::size_t kFlashTotalVariant = 16;  // big-endian
constexpr std::size_t kParTotalOlder = 504;     // little-endian

// The mode the three flags give: security (password flag), CD-ROM unit, two LUNs. A
// password without a second LUN and beside a CD-ROM unit is no layout of its own.
int ModeFromFlags(bool security, bool cdrom, bool two_luns) {
    if (cdrom) return two_luns ? (security ? 4 : 2) : (security ? 0 : 5);
    if (two_luns) return 3;
    return security ? 1 : 0;
}

void SizesNewer(ModeReading& m, const std::uint8_t* block) {
    const std::uint32_t a = Be32(block + wpro_sizes::kSizeA);
    const std::uint32_t b = Be32(block + wpro_sizes::kSizeB);
    const std::uint32_t n = m.total, r = m.reserved_size;
    switch (m.mode) {
    case 0:
        m.public_size = n - r;
        break;
    case 1:
        m.public_size = n - r - a;
        m.security_size = n - m.public_size - r;
        break;
    case 3:
    case 4:
        m.public_size = a;
        m.security_size = b;
        m.independent_size = n - a - b - r;
        break;
    default:  // 2, 5
        m.public_size = a;
        m.independent_size = n - a - r;
        break;
    }
}

// The size the older controllers keep in 1,024-sector units: bytes 488-489 hold the
// high half of the count at 482-483, so sizes of 32 GiB and more read whole.
std::uint32_t OlderUnits(const std::uint8_t* block) {
    return Be16(block + wpro_sizes::kOlderUnitsHigh) << 16 | Be16(block + wpro_sizes::kOlderUnitsLow);
}

// The security part is the one kept in units, as the controller lays it out: the mode
// change rounds it down, so the rest of the user area can be up to 1,023 sectors more.
void SizesOlder(ModeReading& m, const std::uint8_t* block) {
    const std::uint32_t z = Be32(block + wpro_sizes::kOlderPublic);
    const std::uint32_t k = OlderUnits(block) * kSizeUnit;
    const std::uint32_t n = m.total, r = m.reserved_size;
    switch (m.mode) {
    case 0:
        m.public_size = n - r;
        break;
    case 1:
        m.public_size = z;
        m.security_size = k;
        break;
    case 3:
    case 4:
        m.public_size = z;
        m.security_size = k;
        m.independent_size = n - z - k - r;
        break;
    default:  // 2, 5
        m.public_size = k;
        m.independent_size = n - k - r;
        break;
    }
}

}  // namespace

bool ReadLayoutRecords(DiskInfo& dinfo, LayoutRecords& records, bool with_flash) {
    const bool cid = access::DoReadCID(dinfo, records.cid) != 0;
    const bool wpro = security::ReadWproWorkingCopy(dinfo, records.wpro.all()) != 0;
    const bool par = access::DoReadPAR(dinfo, records.par) != 0;
    if (!cid || !wpro || !par) return false;
    if (with_flash) ReadFlashInfo(dinfo, records);
    return true;
}

bool ReadFlashInfo(DiskInfo& dinfo, LayoutRecords& records) {
    records.flash_read = access::DoReadFlashInfo(dinfo, records.flash) != 0;
    if (!records.flash_read) records.flash.fill(0);
    return records.flash_read;
}

Generation RecordGeneration(const DiskInfo& dinfo) {
    return access::IsNewerRecord(dinfo) ? Generation::Newer : Generation::Older;
}

std::uint32_t TotalCapacity(const DiskInfo& dinfo, const LayoutRecords& records) {
    if (access::IsNewerRecord(dinfo)) return Be32(records.flash.data() + kFlashTotalNewer);
    if (dinfo.IsVariantController != 0) return Be32(records.flash.data() + kFlashTotalVariant);
    return Le32(records.par.data() + kParTotalOlder);
}

void AlignFamily16to18(std::array<std::uint8_t, access::kCidBufferSize>& cid, const std::uint8_t* block) {
    std::copy_n(block + security::wpro::kLunConfigMirror, cid::kLunConfigSize, cid.begin() + cid::kLunConfig);
    std::copy_n(block, security::wpro::kBlockSize, cid.begin() + cid::kWproSector);
}

ModeReading ReadModeFrom(const DiskInfo& dinfo, LayoutRecords& records) {
    const bool newer = access::IsNewerRecord(dinfo);
    const std::uint8_t* block = records.block();
    std::array<std::uint8_t, access::kCidBufferSize> aligned = records.cid;
    if (access::CurrentFamily().lun_config_in_wpro) AlignFamily16to18(aligned, block);
    const std::uint8_t* c = aligned.data();

    ModeReading m;
    m.total = TotalCapacity(dinfo, records);
    const bool security = block[security::wpro::kPasswordFlag] != 0;
    const bool cdrom = newer ? (c[cid::kLunZero] & cid::kCdromBits) == cid::kCdromBits : c[cid::kOlderCdrom] != 0;
    const bool two = newer ? c[cid::kLunConfig] != 0 : block[wpro_sizes::kOlderLuns] >= 2;
    m.mode = ModeFromFlags(security, cdrom, two);
    m.reserved_size =
        newer ? Be32(c + cid::kWproSector + wpro_sizes::kReserved) : Be16(c + cid::kReservedField) * kSizeUnit;
    if (newer) {
        SizesNewer(m, block);
    } else {
        SizesOlder(m, block);
        m.write_protect = block[security::wpro::kOlderReadOnlyBits];
    }
    return m;
}

std::optional<ModeReading> ReadLayout(DiskInfo& dinfo, LayoutRecords& records) {
    if (!ReadLayoutRecords(dinfo, records, false) || !ReadFlashInfo(dinfo, records)) return std::nullopt;
    return ReadModeFrom(dinfo, records);
}

ModeReading CurrentMode(char letter) {
    access::DiskFrame frame(letter);
    if (!frame.opened()) return {};
    LayoutRecords records;
    if (!ReadLayoutRecords(frame.record(), records)) return {};
    return ReadModeFrom(frame.record(), records);
}

}  // namespace wqx::partition
