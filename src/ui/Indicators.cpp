/*
 * Two painted indicators. The spinner turns its twelve spokes in 30-degree steps on a 60 ms timer
 * that runs only between a show event and a hide event. The progress bar keeps QProgressBar's
 * range and value, here 0 to 1000, but paints its own rounded track and fill from them.
 */
#include "Indicators.h"

#include "Accessibility.h"
#include "Theme.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

VNSpinner::VNSpinner(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    setAccessibleRole(this, QAccessible::Animation, u"Working"_s);
}

void VNSpinner::showEvent(QShowEvent*) {
    if (!m_timer)
        m_timer = startTimer(60);
}

void VNSpinner::hideEvent(QHideEvent*) {
    // Resetting the id to 0 is what lets the next showEvent start a new timer; the guard skips the
    // kill when no timer runs.
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void VNSpinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer)
        return;
    // Twelve steps make a full turn, so the angle cycles 0, 30, … 330 and back to 0.
    m_angle = (m_angle + 30) % 360;
    update();
}

void VNSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_angle);
    // Twelve spokes fading behind the leading one.
    const qreal outer = std::min(width(), height()) / 2.0 - 0.5;
    for (int i = 0; i < 12; ++i) {
        QColor color = VNTheme::primary();
        // Alpha rises from 0.15 for spoke 0 to 1.0 for spoke 11, each spoke drawn 30 degrees
        // further round, so the most opaque spoke sits one step before the faintest.
        color.setAlphaF(static_cast<float>(0.15 + 0.85 * (i / 11.0)));
        painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer));
        painter.rotate(30);
    }
}

VNProgressBar::VNProgressBar(QWidget* parent)
    : QProgressBar(parent) {
    setRange(0, steps);
    setValue(0);
    setTextVisible(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VNProgressBar::setFraction(double fraction) {
    // NaN or infinity counts as 0 before clamping; for example, 0.4567 gives lround(456.7) = 457
    // of 1000.
    const double bounded = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    setValue(static_cast<int>(std::lround(bounded * steps)));
}

QSize VNProgressBar::sizeHint() const {
    return QSize(200, 6);
}

QSize VNProgressBar::minimumSizeHint() const {
    return QSize(40, 6);
}

void VNProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    const qreal radius = track.height() / 2.0;
    painter.setBrush(QColor(255, 255, 255, 31));
    painter.drawRoundedRect(track, radius, radius);
    const qreal span = maximum() - minimum();
    // A zero span yields no fill instead of a division by zero.
    const qreal fraction = span > 0 ? (value() - minimum()) / span : 0.0;
    if (fraction > 0) {
        QRectF filled = track;
        // The fill is at least as wide as the bar is tall, so a tiny value shows as a round dot: a
        // 200×6 bar at 1/1000 draws 6 wide, not 0.2.
        filled.setWidth(std::max(track.height(), track.width() * fraction));
        painter.setBrush(VNTheme::accent());
        painter.drawRoundedRect(filled, radius, radius);
    }
}
