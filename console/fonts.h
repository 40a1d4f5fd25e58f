// Fonts by the face names the console's resources use. A face this desktop lacks is
// replaced by one of the same kind (proportional Latin, CJK, fixed pitch).
#pragma once

#include <QFont>

namespace wqx::console {

QFont FaceFont(const char* face_utf8);

}  // namespace wqx::console
