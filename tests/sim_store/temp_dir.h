#pragma once

#include "support/temp_dir.h"

namespace wqx::sim::test {
using testsupport::TempDir;
}  // namespace wqx::sim::test
