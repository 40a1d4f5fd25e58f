/*
 * Puts two pixmaps into one icon, so Qt can pick the closer size.
 */
#include "app_icon.h"

#include <QPixmap>

#include "resource.h"

namespace wqx::console {

QIcon AppIcon() {
    QIcon icon;
    icon.addPixmap(QPixmap(IconImage32().data()));
    icon.addPixmap(QPixmap(IconImage16().data()));
    return icon;
}

}  // namespace wqx::console
