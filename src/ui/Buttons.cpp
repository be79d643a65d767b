/*
 * Paints the program's push buttons and its check-box toggle by hand. A VNButtonStyle measures a
 * label with its padding and paints a body: a rounded shape clipped to itself and filled, with the
 * label centred inside the padding and an optional stroke. VNButton keeps its own copy of a style
 * and sizes itself to that body plus a focus margin on every side. Its paintEvent dims the body
 * when disabled, hands the inset body to makeBody, then adds a focus ring. VNToggle draws its box,
 * tick, ring and label directly, using VNButton's opacities and the same focus-ring rule.
 */
#include "Buttons.h"

#include "Shapes.h"
#include "Theme.h"

#include <QFontMetrics>
#include <QPainter>

VNPrimaryButtonStyle::VNPrimaryButtonStyle() {
    padding = QMargins(16, 8, 16, 8);
    fill = VNTheme::accent();
    foreground = Qt::white;
}

VNSecondaryButtonStyle::VNSecondaryButtonStyle() {
    padding = QMargins(12, 6, 12, 6);
    fill = QColor(255, 255, 255, 20); // white at 0.08
    foreground = VNTheme::primary();
    stroke = VNTheme::cardStroke();
}

// Width is the label's advance plus the left and right padding; height is the font's line height
// plus the top and bottom padding. A 60-pixel label in the primary style, with a 17-pixel-high
// font, gives 92 by 33.
QSize VNButtonStyle::bodySize(const QString& label, const QFont& font) const {
    const QFontMetrics metrics(font);
    return QSize(metrics.horizontalAdvance(label) + padding.left() + padding.right(),
                 metrics.height() + padding.top() + padding.bottom());
}

// Saving and restoring the painter keeps the opacity, clip and pen set here from reaching the
// caller. The opacity is multiplied, so a dimming the caller already set (as paintEvent does when
// disabled) still applies.
void VNButtonStyle::makeBody(QPainter& painter, const QRectF& body, const QString& label,
                             bool isPressed) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * (isPressed ? pressedOpacity : 1.0));
    const QPainterPath shape = continuousRoundedRect(body, cornerRadius);
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillPath(shape, fill);
    painter.setPen(foreground);
    painter.drawText(body.marginsRemoved(QMarginsF(padding)), Qt::AlignCenter, label);
    if (stroke) {
        // Centred on the edge; the clip keeps its inner half, as in the
        // clipped-then-stroked composition.
        QPen pen(*stroke, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setClipping(false);
        // Inset by half a pixel, the 1-wide pen runs from the body's edge to one pixel inside it.
        painter.strokePath(continuousRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius),
                           pen);
    }
    painter.restore();
}

VNButton::VNButton(const QString& text, const VNButtonStyle& style, QWidget* parent)
    : QPushButton(text, parent)
    , m_style(style) {
    setFont(VNTheme::font(VNTextStyle::body));
    setFocusPolicy(Qt::StrongFocus);
    // Return and Enter press a focused button, as Space does.
    setAutoDefault(true);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

qreal VNButton::currentOpacity() const {
    if (!isEnabled())
        return disabledOpacity;
    return isDown() ? VNButtonStyle::pressedOpacity : 1.0;
}

// Adds focusMargin on each side, so a 92 by 33 body gives a 98 by 39 hint.
QSize VNButton::sizeHint() const {
    return m_style.bodySize(text(), font()) + QSize(2 * focusMargin, 2 * focusMargin);
}

// Equal to sizeHint, so a layout never squeezes the body into the ring's margin.
QSize VNButton::minimumSizeHint() const {
    return sizeHint();
}

void VNButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    const QRectF body =
        QRectF(rect()).adjusted(focusMargin, focusMargin, -focusMargin, -focusMargin);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    m_style.makeBody(painter, body, text(), isDown());

    // A ring outside the body shows where the keyboard focus is.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setRenderHint(QPainter::Antialiasing);
        // makeBody's restore brings back any disabled opacity set above; the ring is drawn at full
        // strength regardless.
        painter.setOpacity(1.0);
        QPen ring(VNTheme::accent().lighter(150), 2.0);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // A 2-wide pen centred 1.5 outside the body covers 0.5 to 2.5 pixels out, which fits
        // inside the 3-pixel focusMargin. The radius grows by the same 1.5.
        painter.drawPath(continuousRoundedRect(body.adjusted(-1.5, -1.5, 1.5, 1.5),
                                               VNButtonStyle::cornerRadius + 1.5));
    }
}

namespace {
constexpr int toggleBox = 16;
constexpr int toggleGap = 8;
constexpr int toggleMargin = 3; // room for the focus ring
} // namespace

VNToggle::VNToggle(const QString& text, QWidget* parent)
    : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
    setFont(VNTheme::font(VNTextStyle::body));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Adds the margins on both sides, the box, the gap and the label. An 80-pixel label with a
// 17-pixel-high font gives 110 by 23.
QSize VNToggle::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(2 * toggleMargin + toggleBox + toggleGap + metrics.horizontalAdvance(text()),
                 std::max(toggleBox, metrics.height()) + 2 * toggleMargin);
}

// The whole widget, label included, takes the click, not just the box.
bool VNToggle::hitButton(const QPoint& position) const {
    return rect().contains(position);
}

void VNToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(VNButton::disabledOpacity);
    else if (isDown())
        painter.setOpacity(VNButtonStyle::pressedOpacity);
    // The box is 15 pixels and inset by half a pixel, so its 1-wide stroke fills whole pixels. In
    // a 23-high widget its top is at 4.
    const QRectF box(toggleMargin + 0.5, (height() - toggleBox) / 2.0 + 0.5, toggleBox - 1,
                     toggleBox - 1);
    const QPainterPath shape = continuousRoundedRect(box, 4);
    if (isChecked()) {
        painter.fillPath(shape, VNTheme::accent());
        QPen tick(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        const QPointF o = box.topLeft();
        const qreal s = box.width();
        // The tick's points are fractions of the box width, so the tick follows any change of
        // toggleBox.
        painter.drawPolyline(QPolygonF{o + QPointF(s * 0.24, s * 0.52),
                                       o + QPointF(s * 0.43, s * 0.71),
                                       o + QPointF(s * 0.77, s * 0.30)});
    } else {
        painter.fillPath(shape, QColor(255, 255, 255, 20));
        painter.strokePath(shape, QPen(QColor(255, 255, 255, 90), 1.0));
    }
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(VNTheme::accent().lighter(150), 2.0));
        painter.setBrush(Qt::NoBrush);
        // The ring is grown by 2 around the box, and its 2-wide pen reaches to 0.5 pixels from the
        // widget's left edge, within toggleMargin.
        painter.drawPath(continuousRoundedRect(box.adjusted(-2, -2, 2, 2), 5));
    }
    painter.setPen(VNTheme::primary());
    painter.setFont(font());
    // The label starts toggleGap past the box's right edge, which is 26.5 with the constants
    // above.
    painter.drawText(QRectF(box.right() + toggleGap, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}
