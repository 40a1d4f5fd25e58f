/*
 * Swaps an empty caption for one space, keeps others unchanged.
 */
#include "window_caption.h"

namespace wqx::console {

QString WindowTitle(const QString& caption) { return caption.isEmpty() ? QStringLiteral(" ") : caption; }

}  // namespace wqx::console
