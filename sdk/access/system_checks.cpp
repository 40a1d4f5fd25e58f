// The host checks that decide whether a volume is locked.
#include <string>

#include "access/diagnostics.h"
#include "access/volume_lock.h"

namespace wqx::access {

int CheckRealWinVistaOS() {
    TraceText("CheckRealWinVistaOS() In\r\n");
    // Holds for the whole 6.x line, from Windows Vista (6.0) to 8.1 (6.3).
    const int result = host::current().system().os_version().major == 6 ? 1 : 0;
    TraceText("CheckRealWinVistaOS() Exit\r\n");
    return result;
}

int DoCheckNTFS(char letter) {
    TraceText("DoCheckNTFS() In\r\n");
    std::string name;
    // A volume whose file system cannot be read counts as not NTFS. The name is compared by its
    // first four characters, case included.
    const bool ntfs = host::current().system().volume_file_system(letter, name) && name.starts_with("NTFS");
    TraceText("DoCheckNTFS() Exit\r\n");
    return ntfs ? 1 : 0;
}

}  // namespace wqx::access
