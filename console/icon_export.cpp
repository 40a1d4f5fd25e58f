// Writes the application icon's two pictures as PNG files for the desktop's icon
// theme: icon_export DIR makes DIR/32x32/apps/quelbrin.png and DIR/16x16/apps/quelbrin.png.
#include <QDir>
#include <QImage>

#include <cstdio>
#include <span>

#include "resource.h"

namespace {

bool Write(std::span<const char* const> picture, const QString& dir, const char* size) {
    const QString folder = dir + QStringLiteral("/%1/apps").arg(QLatin1String(size));
    return QDir().mkpath(folder) && QImage(picture.data()).save(folder + QStringLiteral("/quelbrin.png"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: icon_export DIR\n", stderr);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const bool written = Write(wqx::console::IconImage32(), dir, "32x32") && Write(wqx::console::IconImage16(), dir, "16x16");
    if (!written) std::fputs("icon_export: cannot write the icon\n", stderr);
    return written ? 0 : 1;
}
