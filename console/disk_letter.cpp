#include "disk_letter.h"

namespace wqx::console {

char g_cDiskLetter = 0;

}  // namespace wqx::console
