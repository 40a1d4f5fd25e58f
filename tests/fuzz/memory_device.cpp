/*
 * Backs the fuzz targets' device with memory: a command sent to the volume becomes a firmware
 * command that works on the caller's own buffer, while sectors() and store() reach the same medium
 * without passing through the firmware. Both count from the start of the reserved area, which ends
 * the flash. The constructor saves the current host before installing itself and the destructor
 * puts it back, so nested devices must go in reverse order.
 */
#include "tests/fuzz/memory_device.h"

#include <algorithm>
#include <cstdio>
#include <span>

namespace wqx::fuzz {

namespace {

constexpr std::uint32_t kUnitSectors = 1024;  // the CID block counts the reserved area in these
constexpr std::size_t kReservedUnitsField = 398;
constexpr std::uint64_t kPublicSectors = 2048;

sim::DeviceIdentity Identity(std::uint16_t reserved_units) {
    sim::DeviceIdentity id;
    id.model = sim::Model::Older;
    // Two units give 2048 + 2 * 1024 = 4096 sectors, so reserved sector 0 is flash sector 2048.
    id.capacity_sectors = kPublicSectors + std::uint64_t{reserved_units} * kUnitSectors;
    id.serial = "0000000000000001";
    return id;
}

}  // namespace

MemoryDevice::MemoryDevice(std::uint16_t reserved_units)
    : base_(host::current()),
      id_(Identity(reserved_units)),
      nv_(sim::factory_state(id_)),
      medium_(id_.capacity_sectors),
      volumes_([this, reserved_units]() -> sim::Firmware& {
          // The count is stored high byte first: 2 units become 0, 2. Member order matters here:
          // firmware_ is declared before volumes_, so it already exists when this initializer
          // assigns it.
          nv_.cid[kReservedUnitsField] = static_cast<std::uint8_t>(reserved_units >> 8);
          nv_.cid[kReservedUnitsField + 1] = static_cast<std::uint8_t>(reserved_units);
          firmware_ = std::make_unique<sim::Firmware>(id_, nv_, ram_, medium_);
          return *firmware_;
      }()),
      reserved_(static_cast<std::uint32_t>(std::uint32_t{reserved_units} * kUnitSectors)) {
    record_.hDisk = Volumes::kVolume;
    record_.hLockHandle = WQX_INVALID_HANDLE;
    record_.DriveLetter = 'F';
    host::install(this);
}

MemoryDevice::~MemoryDevice() { host::install(&base_); }

Bytes MemoryDevice::sectors(std::uint32_t lba, std::uint32_t count) {
    Bytes out(std::size_t{count} * 512, 0);
    medium_.read(id_.capacity_sectors - reserved_ + lba, out);
    return out;
}

void MemoryDevice::store(std::uint32_t lba, const Bytes& bytes) {
    Bytes whole(bytes);
    // Rounds up to whole sectors, so 513 bytes become 1024 and the zero padding overwrites the
    // rest of the last sector.
    whole.resize((whole.size() + 511) / 512 * 512, 0);
    medium_.write(id_.capacity_sectors - reserved_ + lba, whole);
}

bool MemoryDevice::Volumes::send(host::Handle volume, host::PassThrough& request) {
    if (volume != kVolume) return false;
    sim::Command command;
    command.cdb = std::span<const std::uint8_t>(request.cdb, request.cdb_length);
    command.lun = request.lun;
    command.direction = request.direction == host::DataDirection::In    ? sim::Direction::In
                        : request.direction == host::DataDirection::Out ? sim::Direction::Out
                                                                        : sim::Direction::None;
    command.data = std::span<std::uint8_t>(static_cast<std::uint8_t*>(request.buffer), request.length);
    return firmware_.execute(command).good;
}

std::FILE* MemoryDevice::Files::open(std::string_view path, const char* mode) {
    const auto it = files.find(std::string(path));
    if (std::string_view(mode) != "rb") return std::tmpfile();  // what the library writes is not kept
    if (it == files.end()) return nullptr;
    // An empty file still has to open and read as end of file, and fmemopen may refuse a zero
    // length.
    if (it->second.empty()) return std::tmpfile();
    // The stream reads the stored bytes in place, so the entry must not be replaced while it is
    // open.
    return fmemopen(it->second.data(), it->second.size(), "rb");
}

}  // namespace wqx::fuzz
