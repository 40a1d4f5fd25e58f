// What the POSIX files of the store's file layer share.
#pragma once

#include "sim/store/file_system.h"

namespace wqx::sim {

inline int fd_of(const FileHandle& file) { return static_cast<int>(file.native()); }

}  // namespace wqx::sim
