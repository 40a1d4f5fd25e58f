// FormatFat32Direct: the direct FAT32 formatter on an opened and locked record.
#include "identity/fat32_direct.h"

#include <random>
#include <string>

#include "access/command_block.h"
#include "access/disk_frame.h"
#include "access/transport.h"
#include "identity/direct_sectors.h"
#include "identity/fat32_direct_layout.h"
#include "identity/fat32_direct_writer.h"
#include "identity/open_record.h"
#include "partition/format_run.h"
#include "wqx/partition.h"
#include "wqx/identity.h"

namespace wqx::identity {

namespace {

// The record's unit through the direct sector path.
class DirectRunIo final : public partition::SectorIo {
public:
    // Holds a reference to the record, not a copy, so the record must outlive this object. The LUN
    // is narrowed once here for all later requests.
    explicit DirectRunIo(const DiskInfo& dinfo) : dinfo_(dinfo), lun_(static_cast<std::uint8_t>(dinfo.Lun)) {}

    bool write(std::uint32_t lba, std::uint32_t count, const std::uint8_t* data) override {
        return DirectWriteRun(dinfo_, lba, data, count * access::kSectorSize, access::kOpWrite10, lun_);
    }
    bool read(std::uint32_t lba, std::uint32_t count, std::uint8_t* data) override {
        return DirectReadRun(dinfo_, lba, data, count * access::kSectorSize, access::kOpRead10, lun_);
    }

private:
    const DiskInfo& dinfo_;
    std::uint8_t lun_;
};

// Four bytes from the system's random source, none of them 0xFF.
VolumeSerial RandomSerial() {
    std::random_device source;
    VolumeSerial serial{};
    // The remainder of a division by 255 lies between 0 and 254, which is what excludes 0xFF.
    for (std::uint8_t& b : serial) b = static_cast<std::uint8_t>(source() % 255);
    return serial;
}

}  // namespace

namespace {

bool DirectFits(std::uint32_t sectors, std::string_view label) {
    return ComputeDirectFat32Layout(0, sectors, label).has_value();
}

int DirectWrite(DiskInfo& dinfo, std::uint32_t sectors, std::string_view label) {
    const std::string text(label);
    return FormatFat32Direct(&dinfo, 0, sectors, 0, text.c_str());
}

constexpr partition::UnitFormatter kDirectFormatter{DirectFits, DirectWrite};

}  // namespace

int FormatUnitFat32Direct(char letter, std::string_view label) {
    return partition::UnitFormatCode(partition::FormatWholeUnit(letter, label, kDirectFormatter).result);
}

}  // namespace wqx::identity

extern "C" {

// The unnamed fourth parameter has no effect on the result. A null label is formatted like an
// empty one, and each call draws a new serial.
int FormatFat32Direct(DiskInfo* record, uint32_t first_sector, uint32_t length, uint32_t, const char* label) {
    if (!wqx::identity::IsOpenRecord(record)) return 0;
    wqx::identity::DirectRunIo io(*record);
    return wqx::identity::WriteDirectFat32(io, first_sector, length, label != nullptr ? label : "",
                                           wqx::identity::RandomSerial());
}

int FormatVolumeFat32Direct(char letter, const char* label) {
    return FormatLabelledVolumeFat32Direct(letter, label) == WQX_UNIT_FORMATTED ? 1 : 0;
}

int FormatLabelledVolumeFat32Direct(char letter, const char* label) {
    return wqx::identity::FormatUnitFat32Direct(letter, label != nullptr ? label : "");
}

}  // extern "C"
