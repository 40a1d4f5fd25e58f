#include "sim/machine/sim_system.h"

#include <cctype>

#include "sim/machine/bench_names.h"
#include "sim/machine/unit_view.h"
#include "host/volume_probe.h"

namespace wqx::sim {

namespace {
// C: is the system disk of every simulated machine.
constexpr char kSystemDrive = 'C';
}  // namespace

host::OsVersion SimSystem::os_version() {
    switch (ctx_.bench.os()) {
    case OsFamily::Nt:
        return {5, 1};
    case OsFamily::Vista:
        return {6, 0};
    case OsFamily::Legacy:
        return {4, 10};
    }
    return {};
}

host::DriveType SimSystem::drive_type(char letter) {
    if (std::toupper(static_cast<unsigned char>(letter)) == kSystemDrive) return host::DriveType::Fixed;
    return ctx_.guarded(host::DriveType::NoRootDir, [&] {
        const auto found = ctx_.plugged.current()->find_letter(letter);
        if (!found) return host::DriveType::NoRootDir;
        return found->unit.type == UnitType::CdRom ? host::DriveType::CdRom : host::DriveType::Removable;
    });
}

bool SimSystem::volume_file_system(char letter, std::string& name) {
    return ctx_.guarded(false, [&] {
        const auto found = ctx_.plugged.current()->find_letter(letter);
        if (!found) return false;
        PersistentDevice& device = ctx_.bench.controller(found->device_id);
        const auto view = current_view(device, found->unit.lun);
        if (!view) return false;
        const host::ByteSource read = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
            return read_view(device, *view, offset, out);
        };
        const auto fs = view->type == UnitType::CdRom ? host::cdrom_file_system(read) : host::disk_file_system(read);
        if (!fs) return false;
        name = *fs;
        return true;
    });
}

std::vector<host::UnitNames> SimSystem::unit_names() {
    return ctx_.guarded(std::vector<host::UnitNames>{},
                        [&] { return bench_unit_names(ctx_.plugged.current()->devices); });
}

}  // namespace wqx::sim
