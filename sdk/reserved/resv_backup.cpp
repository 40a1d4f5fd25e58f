// The one-sector backup of reserved sector 0 in a fixed host file.
#include <array>
#include <cstdint>
#include <cstdio>

#include "access/access_state.h"
#include "access/command_block.h"
#include "access/discovery.h"
#include "access/transport.h"
#include "access/volume_lock.h"
#include "host/host.h"
#include "reserved/hidden_sectors.h"
#include "wqx/reserved.h"

namespace wqx::reserved {

namespace {

constexpr char kBackupPath[] = "C:\\ResvBuffer.bin";

using Sector = std::array<std::uint8_t, access::kSectorSize>;

// One command on reserved sector 0 of the first recognised device, a single attempt.
int TransferSectorZero(std::uint8_t op, Sector& sector) {
    DiskInfo dinfo = access::EmptyDiskInfo();
    if (access::OpenWQXDiskByIndex(0, dinfo) == 0) return 0;
    access::LockWQXDisk(dinfo, 0);
    const int mode = op == access::kOpReservedRead ? access::kModeDataIn : access::kModeDataOut;
    const int result = access::SCSICommandProcess(dinfo, mode, ReservedCommand(op, 0, 1), sector);
    access::UnLockWQXDisk(dinfo, 0);
    access::CloseWQXDisk(dinfo);
    return result;
}

void WriteBackup(const Sector& sector) {
    std::FILE* file = host::current().files().open(kBackupPath, "wb+");
    if (file == nullptr) return;
    std::fwrite(sector.data(), 1, sector.size(), file);
    std::fclose(file);
}

// The whole sector from the backup file; false when the file is missing or short,
// so that no byte of sector 0 is ever written from anywhere else.
bool ReadBackup(Sector& sector) {
    std::FILE* file = host::current().files().open(kBackupPath, "rb+");
    if (file == nullptr) return false;
    const std::size_t got = std::fread(sector.data(), 1, sector.size(), file);
    std::fclose(file);
    return got == sector.size();
}

}  // namespace

}  // namespace wqx::reserved

extern "C" {

int SaveResvBuffer(void) {
    wqx::reserved::Sector sector{};
    const int result = wqx::reserved::TransferSectorZero(wqx::access::kOpReservedRead, sector);
    if (result != 0) wqx::reserved::WriteBackup(sector);
    return result;
}

int LoadResvBuffer(void) {
    wqx::reserved::Sector sector{};
    if (!wqx::reserved::ReadBackup(sector)) return 0;
    return wqx::reserved::TransferSectorZero(wqx::access::kOpReservedWrite, sector);
}

}  // extern "C"
