#include "group_frame.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

namespace wqx::console {

namespace {

// The caption starts one average character in from the frame's left edge, with half a
// character of room on each side of its text where the line stops.
int Indent(const QFontMetrics& m) { return m.averageCharWidth(); }
int Room(const QFontMetrics& m) { return m.averageCharWidth() / 2; }

}  // namespace

GroupFrame::GroupFrame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

QRect GroupFrame::CaptionRect() const {
    if (title().isEmpty()) return {};
    const QFontMetrics m(font());
    const int width = m.horizontalAdvance(title()) + 2 * Room(m);
    return {Indent(m), 0, std::min(width, this->width() - Indent(m)), m.height()};
}

QRect GroupFrame::FrameRect() const {
    const int top = title().isEmpty() ? 0 : QFontMetrics(font()).height() / 2;
    return rect().adjusted(0, top, 0, 0);
}

// An etched line, as the templates' group boxes have. The style's own group-box frame
// is not used: some styles move it below a caption line of their own.
void GroupFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    qDrawShadeRect(&painter, FrameRect(), palette(), true, 1, 0);
    const QRect caption = CaptionRect();
    if (caption.isEmpty()) return;
    painter.fillRect(caption, palette().brush(backgroundRole()));
    style()->drawItemText(&painter, caption, Qt::AlignCenter | Qt::TextSingleLine, palette(), isEnabled(), title(),
                          QPalette::WindowText);
}

}  // namespace wqx::console
