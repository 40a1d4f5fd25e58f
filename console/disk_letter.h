// The drive letter every page acts on: set by the main dialog's drive list, read by
// the pages; 0 until a drive has been chosen.
#pragma once

namespace wqx::console {

extern char g_cDiskLetter;

}  // namespace wqx::console
