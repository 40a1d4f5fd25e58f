// Switching one unit of a device to read-only and back.
#pragma once

namespace wqx::identity {

struct ProtectionRequest {
    bool enable = true;
    // The unit is a LUN number (the serial-number entry points) or the drive letter's
    // position among its device's letters (the drive-letter entry points).
    enum class By { Lun, Letter } by = By::Lun;
    int unit = 0;
};

// Flips the flag on the device of `letter`, makes the controller reload its
// configuration and, when the security disk was open, logs in again with the stored
// password. 1 when the flag was written; 0 when the drive cannot be opened, a block
// cannot be read, the unit has no flag, or the older controllers' WPRO write fails.
int ChangeProtection(char letter, const ProtectionRequest& request);

}  // namespace wqx::identity
