// The application icon (resource IDR_MAINFRAME) in its two sizes.
#pragma once

#include <QIcon>

namespace wqx::console {

QIcon AppIcon();

}  // namespace wqx::console
