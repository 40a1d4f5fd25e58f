// Hiding a drive letter from the shell through its policy values, and telling the
// shell that a drive's contents changed.
#include <cstdint>
#include <string>

#include "access/diagnostics.h"
#include "access/letters.h"
#include "host/host.h"
#include "wqx/access.h"

namespace {

constexpr char kPolicyKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
constexpr char kNoDrives[] = "NoDrives";
constexpr char kNoViewOnDrive[] = "NoViewOnDrive";
constexpr std::uint32_t kShellDriveRemoved = 0x80;
constexpr std::uint32_t kShellDriveAdded = 0x100;
constexpr std::uint32_t kShellUpdateDirectory = 0x1000;

}  // namespace

// Returns 1 only once both policy values are written and the shell has been told. The mask
// replaces each value whole: hiding 'E' writes 1 << 4 = 0x10, and a `hide` of 0 writes 0.
extern "C" int HideDriveLetter(char letter, int hide) {
    using wqx::host::RegistryRoot;
    letter = wqx::access::UpperLetter(letter);
    if (!wqx::access::IsDriveLetter(letter)) return 0;
    // Bit n of both values stands for drive 'A' + n.
    const std::uint32_t mask = hide != 0 ? 1u << (letter - 'A') : 0u;
    wqx::host::Host& host = wqx::host::current();
    wqx::host::Registry& registry = host.registry();
    // A missing policy key ends the call here, before anything has been deleted or written.
    if (!registry.key_exists(RegistryRoot::CurrentUser, kPolicyKey)) return 0;
    registry.delete_value(RegistryRoot::CurrentUser, kPolicyKey, kNoDrives);
    registry.delete_value(RegistryRoot::CurrentUser, kPolicyKey, kNoViewOnDrive);
    if (!registry.create_key(RegistryRoot::CurrentUser, kPolicyKey)) return 0;
    // The second write is skipped when the first fails; a failure of either returns 0 without
    // notifying the shell.
    const bool written = registry.write_dword(RegistryRoot::CurrentUser, kPolicyKey, kNoDrives, mask) &&
                         registry.write_dword(RegistryRoot::CurrentUser, kPolicyKey, kNoViewOnDrive, mask);
    if (!written) return 0;
    // The notifications follow the writes, so a shell that rereads the policy on receiving them
    // finds the new values.
    host.shell().broadcast_setting_change();
    host.shell().change_notify(hide != 0 ? kShellDriveRemoved : kShellDriveAdded, wqx::access::Format("%c:\\", letter));
    return 1;
}

extern "C" void RefreshDriveInShell(char letter) {
    letter = wqx::access::UpperLetter(letter);
    // 'e' gives "E:\"; anything that is no drive letter gives an empty path, and the notification
    // is still sent.
    const std::string root = wqx::access::IsDriveLetter(letter) ? wqx::access::Format("%c:\\", letter) : std::string();
    wqx::host::current().shell().change_notify(kShellUpdateDirectory, root);
}
