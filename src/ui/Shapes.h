#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRectF>

// A rounded rectangle whose corners ease into the straight edges (continuous
// curvature) instead of joining them as quarter circles.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);

// Blurs an 8-bit alpha image in place with an approximate Gaussian of the given
// standard deviation (three box passes each way).
void blurAlpha(QImage& alpha, qreal sigma);
