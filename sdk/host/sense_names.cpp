// The names of SCSI statuses, sense keys and additional sense codes: the ones the
// controller answers with, and the common block and multimedia ones a unit of this
// machine may give.
#include <algorithm>
#include <iterator>

#include "host/sense_data.h"

namespace wqx::host {

namespace {

struct StatusName {
    std::uint8_t status;
    const char* name;
};

constexpr StatusName kStatuses[] = {
    {0x00, "GOOD"},
    {0x02, "CHECK CONDITION"},
    {0x04, "CONDITION MET"},
    {0x08, "BUSY"},
    {0x10, "INTERMEDIATE"},
    {0x14, "INTERMEDIATE-CONDITION MET"},
    {0x18, "RESERVATION CONFLICT"},
    {0x22, "COMMAND TERMINATED"},
    {0x28, "TASK SET FULL"},
    {0x30, "ACA ACTIVE"},
    {0x40, "TASK ABORTED"},
};

constexpr const char* kSenseKeys[16] = {
    "NO SENSE",        "RECOVERED ERROR", "NOT READY",      "MEDIUM ERROR",    "HARDWARE ERROR", "ILLEGAL REQUEST",
    "UNIT ATTENTION",  "DATA PROTECT",    "BLANK CHECK",    "VENDOR SPECIFIC", "COPY ABORTED",   "ABORTED COMMAND",
    "EQUAL",           "VOLUME OVERFLOW", "MISCOMPARE",     "COMPLETED",
};

struct AdditionalSense {
    std::uint8_t asc, ascq;
    const char* name;
};

// In code order, so a lookup is a binary search.
constexpr AdditionalSense kAdditionalSense[] = {
    {0x00, 0x00, "No additional sense information"},
    {0x04, 0x00, "Logical unit not ready, cause not reportable"},
    {0x04, 0x01, "Logical unit is in process of becoming ready"},
    {0x04, 0x02, "Logical unit not ready, initializing command required"},
    {0x04, 0x03, "Logical unit not ready, manual intervention required"},
    {0x04, 0x04, "Logical unit not ready, format in progress"},
    {0x04, 0x07, "Logical unit not ready, operation in progress"},
    {0x04, 0x08, "Logical unit not ready, long write in progress"},
    {0x05, 0x00, "Logical unit does not respond to selection"},
    {0x08, 0x00, "Logical unit communication failure"},
    {0x08, 0x01, "Logical unit communication time-out"},
    {0x0C, 0x00, "Write error"},
    {0x0C, 0x02, "Write error - auto reallocation failed"},
    {0x10, 0x00, "Id CRC or ECC error"},
    {0x11, 0x00, "Unrecovered read error"},
    {0x11, 0x05, "L-EC uncorrectable error"},
    {0x11, 0x06, "CIRC unrecovered error"},
    {0x14, 0x01, "Record not found"},
    {0x15, 0x00, "Random positioning error"},
    {0x1A, 0x00, "Parameter list length error"},
    {0x1D, 0x00, "Miscompare during verify operation"},
    {0x20, 0x00, "Invalid command operation code"},
    {0x21, 0x00, "Logical block address out of range"},
    {0x21, 0x01, "Invalid element address"},
    {0x21, 0x02, "Invalid address for write"},
    {0x24, 0x00, "Invalid field in CDB"},
    {0x25, 0x00, "Logical unit not supported"},
    {0x26, 0x00, "Invalid field in parameter list"},
    {0x26, 0x01, "Parameter not supported"},
    {0x26, 0x02, "Parameter value invalid"},
    {0x27, 0x00, "Write protected"},
    {0x27, 0x01, "Hardware write protected"},
    {0x27, 0x02, "Logical unit software write protected"},
    {0x28, 0x00, "Not ready to ready change, medium may have changed"},
    {0x29, 0x00, "Power on, reset, or bus device reset occurred"},
    {0x29, 0x01, "Power on occurred"},
    {0x2A, 0x01, "Mode parameters changed"},
    {0x2C, 0x00, "Command sequence error"},
    {0x30, 0x00, "Incompatible medium installed"},
    {0x30, 0x01, "Cannot read medium - unknown format"},
    {0x30, 0x02, "Cannot read medium - incompatible format"},
    {0x30, 0x05, "Cannot write medium - incompatible format"},
    {0x31, 0x00, "Medium format corrupted"},
    {0x31, 0x01, "Format command failed"},
    {0x32, 0x00, "No defect spare location available"},
    {0x3A, 0x00, "Medium not present"},
    {0x3A, 0x01, "Medium not present - tray closed"},
    {0x3A, 0x02, "Medium not present - tray open"},
    {0x3E, 0x01, "Logical unit failure"},
    {0x3F, 0x01, "Microcode has been changed"},
    {0x44, 0x00, "Internal target failure"},
    {0x47, 0x00, "SCSI parity error"},
    {0x4E, 0x00, "Overlapped commands attempted"},
    {0x53, 0x02, "Medium removal prevented"},
    {0x55, 0x00, "System resource failure"},
    {0x57, 0x00, "Unable to recover table-of-contents"},
    {0x5D, 0x00, "Failure prediction threshold exceeded"},
    {0x63, 0x00, "End of user area encountered on this track"},
    {0x64, 0x00, "Illegal mode for this track"},
    {0x6F, 0x00, "Copy protection key exchange failure - authentication failure"},
    {0x6F, 0x01, "Copy protection key exchange failure - key not present"},
    {0x6F, 0x02, "Copy protection key exchange failure - key not established"},
    {0x72, 0x00, "Session fixation error"},
    {0x73, 0x00, "CD control error"},
};

constexpr bool before(const AdditionalSense& a, const AdditionalSense& b) {
    return a.asc != b.asc ? a.asc < b.asc : a.ascq < b.ascq;
}

static_assert(std::is_sorted(std::begin(kAdditionalSense), std::end(kAdditionalSense), before));

}  // namespace

const char* scsi_status_name(std::uint8_t status) {
    const auto* found = std::find_if(std::begin(kStatuses), std::end(kStatuses),
                                     [status](const StatusName& s) { return s.status == status; });
    return found != std::end(kStatuses) ? found->name : "";
}

const char* sense_key_name(std::uint8_t key) { return key < std::size(kSenseKeys) ? kSenseKeys[key] : ""; }

const char* additional_sense_name(std::uint8_t asc, std::uint8_t ascq) {
    const AdditionalSense wanted{asc, ascq, nullptr};
    const auto* found = std::lower_bound(std::begin(kAdditionalSense), std::end(kAdditionalSense), wanted, before);
    return found != std::end(kAdditionalSense) && found->asc == asc && found->ascq == ascq ? found->name : "";
}

}  // namespace wqx::host
