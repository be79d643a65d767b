#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    // Each corner starts 1.28 radii from the corner and bends with one cubic
    // curve whose handles stay close to the edges: the curvature rises
    // gradually instead of jumping at the tangent point.
    const qreal reach = std::min({radius * 1.28, rect.width() / 2, rect.height() / 2});
    const qreal handle = reach * 0.22;
    const qreal l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();

    path.moveTo(l + reach, t);
    path.lineTo(r - reach, t);
    path.cubicTo(r - handle, t, r, t + handle, r, t + reach);
    path.lineTo(r, b - reach);
    path.cubicTo(r, b - handle, r - handle, b, r - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + handle, b, l, b - handle, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + handle, l + handle, t, l + reach, t);
    path.closeSubpath();
    return path;
}

namespace {

// One pass of a box blur of the given half width along the rows of an 8-bit
// alpha image (transposed reading when vertical is true).
void boxBlurPass(QImage& image, int half, bool vertical) {
    const int lines = vertical ? image.width() : image.height();
    const int length = vertical ? image.height() : image.width();
    const qsizetype stride = image.bytesPerLine();
    uchar* bits = image.bits();
    std::vector<int> source(static_cast<size_t>(length));
    const int window = 2 * half + 1;
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) -> uchar& {
            return vertical ? bits[i * stride + line] : bits[line * stride + i];
        };
        for (int i = 0; i < length; ++i)
            source[static_cast<size_t>(i)] = at(i);
        int sum = 0;
        for (int i = -half; i <= half; ++i)
            sum += (i >= 0 && i < length) ? source[static_cast<size_t>(i)] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = static_cast<uchar>(sum / window);
            const int leaving = i - half;
            const int entering = i + half + 1;
            if (leaving >= 0)
                sum -= source[static_cast<size_t>(leaving)];
            if (entering < length)
                sum += source[static_cast<size_t>(entering)];
        }
    }
}

} // namespace

void blurAlpha(QImage& alpha, qreal sigma) {
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    const int half = std::max(1, static_cast<int>(std::lround((ideal - 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(alpha, half, false);
        boxBlurPass(alpha, half, true);
    }
}
