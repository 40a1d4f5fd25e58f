// A fake machine's storage for the Win32 table: drive letters whose volumes have storage
// numbers, the disk and CD-ROM interfaces of SetupAPI with theirs, and the device tree
// above the units (their USB devices, with location paths). Every other entry stays
// as the table has it, so the real kernel objects of wine can sit beside the fakes.
#pragma once

#include <map>
#include <set>
#include <string>

#include "host/windows/scsi_controls.h"

namespace wqx::host::windows_host::testing {

struct FakeUnit {
    DWORD type = FILE_DEVICE_DISK;  // FILE_DEVICE_DISK or FILE_DEVICE_CD_ROM
    DWORD number = 0;
    DEVINST node = 0;  // its device node
};

struct FakeNode {
    std::string instance_id;
    DEVINST parent = 0;  // 0: the root, whose parent the system does not give
    std::string location_paths;
    std::string location_information;
};

struct FakeStorage {
    std::map<char, FakeUnit> volumes;  // by drive letter
    std::map<DEVINST, FakeNode> nodes;
    std::set<DEVINST> unlisted;  // units whose interfaces SetupAPI does not list
};

// The storage the fake entries answer from.
FakeStorage& storage();

// `api` with the storage entries (CreateFileA, DeviceIoControl, CloseHandle, the
// interface enumeration of SetupAPI, the node calls of the configuration manager) in
// place. The fake handles are odd numbers, which no real handle is: CloseHandle gives
// every other handle to the system.
void install_storage(Win32Api& api);

}  // namespace wqx::host::windows_host::testing
