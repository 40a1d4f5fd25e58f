#pragma once

#include "support/temp_dir.h"

namespace wqx::cli::test {
using testsupport::TempDir;
}  // namespace wqx::cli::test
