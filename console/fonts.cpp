/*
 * Creates fonts by face name, with substitutes registered for the faces the console asks for in
 * case the desktop has none of them.
 */
#include "fonts.h"

#include <QString>
#include <QStringList>

#include <mutex>

namespace wqx::console {

namespace {

void AddSubstitutes() {
    static std::once_flag once;
    // The substitution table belongs to the whole process, so one registration serves every later
    // font. Within each list the names are tried in order.
    std::call_once(once, [] {
        QFont::insertSubstitutions(
            QStringLiteral("宋体"),
            {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
        QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                                             QStringLiteral("DejaVu Sans")});
        QFont::insertSubstitutions(
            QStringLiteral("Courier New"),
            {QStringLiteral("Liberation Mono"), QStringLiteral("Cousine"), QStringLiteral("DejaVu Sans Mono")});
    });
}

}  // namespace

QFont FaceFont(const char* face_utf8) {
    // Must come before the font is used, since the substitutes are consulted when Qt matches the
    // face.
    AddSubstitutes();
    return QFont(QString::fromUtf8(face_utf8));
}

}  // namespace wqx::console
