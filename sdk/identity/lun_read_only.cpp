// The read-only entry points: by serial number and LUN, and by drive letter.
#include <cstring>
#include <string_view>

#include "identity/protection.h"
#include "identity/serial_number.h"
#include "wqx/access.h"
#include "wqx/identity.h"

namespace wqx::identity {

namespace {

constexpr std::size_t kLetterBuffer = 26;

struct Letters {
    char letters[kLetterBuffer] = {};
    int count = 0;
};

Letters AttachedLetters() {
    Letters l;
    l.count = ::GetSysInfo(l.letters, nullptr, nullptr);
    return l;
}

struct Serial {
    char text[kSerialBufferSize] = {};
    bool operator==(const Serial& other) const { return std::memcmp(text, other.text, sizeof text) == 0; }
};

Serial SerialOf(char letter) {
    Serial s;
    ::GetSerialNumber(s.text, letter);
    return s;
}

// The text of a caller's serial, as a 32-byte buffer holds it.
Serial SerialText(const char* serial) {
    Serial s;
    std::memcpy(s.text, serial, strnlen(serial, kSerialBufferSize - 1));
    return s;
}

// The first attached letter whose serial equals `serial`; 0 when none does.
char LetterOfSerial(const char* serial) {
    const Serial wanted = SerialText(serial);
    const Letters attached = AttachedLetters();
    for (int i = 0; i < attached.count; ++i) {
        if (SerialOf(attached.letters[i]) == wanted) return attached.letters[i];
    }
    return 0;
}

// The letter's position among the letters of its device, in the listing's order.
int LunIndexOf(char letter) {
    const Serial own = SerialOf(letter);
    const Letters attached = AttachedLetters();
    int index = 0;
    for (int i = 0; i < attached.count; ++i) {
        if (!(SerialOf(attached.letters[i]) == own)) continue;
        if (attached.letters[i] == letter) return index;
        ++index;
    }
    return 0;
}

int ProtectLun(const char* serial, int lun, bool enable) {
    if (serial == nullptr) return 0;
    const char letter = LetterOfSerial(serial);
    if (letter == 0) return 0;
    return ChangeProtection(letter, {enable, ProtectionRequest::By::Lun, lun});
}

int ProtectDisk(char letter, bool enable) {
    return ChangeProtection(letter, {enable, ProtectionRequest::By::Letter, LunIndexOf(letter)});
}

}  // namespace

}  // namespace wqx::identity

extern "C" {

int EnableLunReadOnly(const char* serial, int lun) { return wqx::identity::ProtectLun(serial, lun, true); }

int DisableLunReadOnly(const char* serial, int lun) { return wqx::identity::ProtectLun(serial, lun, false); }

int EnableDiskReadOnly(char letter) { return wqx::identity::ProtectDisk(letter, true); }

int DisableDiskReadOnly(char letter) { return wqx::identity::ProtectDisk(letter, false); }

}  // extern "C"
