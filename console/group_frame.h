// A group box as the dialog templates mean it: the caption sits on the frame's top line
// (the line stops under it), so the frame takes no more room than its rectangle and the
// controls the template places inside stay clear of the line and the caption.
#pragma once

#include <QGroupBox>
#include <QRect>

namespace wqx::console {

class GroupFrame final : public QGroupBox {
    Q_OBJECT

public:
    GroupFrame(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // Where the caption is drawn, and the frame's rectangle (its top line through the
    // caption's middle).
    QRect CaptionRect() const;
    QRect FrameRect() const;
};

}  // namespace wqx::console
