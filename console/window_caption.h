// The title a window or message box gets for its caption. The window system puts the
// application's name into a title left empty, so an empty caption is given as a blank
// one, which shows as the empty caption it is.
#pragma once

#include <QString>

namespace wqx::console {

QString WindowTitle(const QString& caption);

}  // namespace wqx::console
