// The About box, opened from the main dialog's system-menu entry.
#pragma once

#include <QDialog>

namespace wqx::console {

class CAboutBox final : public QDialog {
    Q_OBJECT

public:
    explicit CAboutBox(QWidget* parent);
};

}  // namespace wqx::console
