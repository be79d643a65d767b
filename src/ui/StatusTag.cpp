/*
 * Draws a fixed-size framed label. The size hint is the text's advance plus the padding on each
 * side, and the paint step fills and outlines one rounded path that is also the clip. A text 50
 * wide and 14 high asks for 66 by 22, and that is its minimum too, so layouts never squeeze it.
 */
#include "StatusTag.h"

#include "Shapes.h"
#include "Theme.h"

#include <QPainter>

namespace {
constexpr int padX = 8;
constexpr int padY = 4;
constexpr qreal radius = 8;
} // namespace

VNStatusTag::VNStatusTag(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    VNTheme::styleText(this, VNTextStyle::caption2, Qt::white);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize VNStatusTag::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 2 * padX, metrics.height() + 2 * padY);
}

QSize VNStatusTag::minimumSizeHint() const {
    return sizeHint();
}

void VNStatusTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(rect());
    const QPainterPath shape = continuousRoundedRect(body, radius);
    painter.setClipPath(shape);
    painter.fillPath(shape, QColor(255, 255, 255, 31)); // white at 0.12
    painter.setPen(Qt::white);
    painter.drawText(body, Qt::AlignCenter, text());
    QColor outline = VNTheme::accent();
    outline.setAlphaF(0.9f);
    // Stroked on the edge and clipped: only the inner half of the line stays.
    painter.strokePath(shape, QPen(outline, 1.0));
}
