/*
 * Draws a translucent rounded card, with an optional title, around a content widget, along with
 * its soft drop shadow. The shadow is a separate CardShadow widget in the card's parent, sized to
 * the card plus reach() and stacked directly under it. The card's event() keeps the shadow
 * re-homed, placed and shown in step with the card, and the card's destructor deletes it.
 * CardShadow nine-slices a blurred alpha patch, cached per device pixel ratio, to its own size,
 * colours it black and cuts the card's shape out. It keeps the result as a pixmap until its size
 * or ratio changes.
 */
#include "GlassCard.h"

#include "Accessibility.h"
#include "Shapes.h"
#include "Theme.h"

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <vector>

namespace {

// The blurred shadow of a rounded rectangle just large enough that its
// middle row and column are uniform: a nine-patch source for any card size.
struct ShadowPatch {
    QImage image; // Alpha8, device pixels
    // How many device pixels each nine-patch corner spans; rows and columns beyond it are uniform.
    int corner = 0;
};

// Holds patches for up to four pixel ratios, matched exactly. When all four slots are taken, slot
// 0 is replaced, so a returned reference is to be used at once, not kept.
const ShadowPatch& shadowPatch(qreal dpr) {
    static std::array<std::optional<std::pair<qreal, ShadowPatch>>, 4> cache;
    for (const auto& entry : cache)
        if (entry && entry->first == dpr)
            return entry->second;

    const int extent = static_cast<int>(std::ceil(CardShadow::blur * dpr));
    const int radius = static_cast<int>(std::ceil(GlassCard::cornerRadius * dpr * 1.28));
    // The side of the rounded square leaves room for two corners, each with the blur's reach, plus
    // 2 pixels so that a uniform middle row and column exist. The image adds extent around it for
    // the blur to spread into.
    const int shape = 2 * (radius + extent) + 2;
    QImage image(shape + 2 * extent, shape + 2 * extent, QImage::Format_Alpha8);
    // A new QImage's pixels are uninitialised, so the image is cleared to zero alpha first.
    image.fill(0);
    {
        // The painter lives in its own scope, so it has finished with the image before blurAlpha
        // changes it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(extent, extent, shape, shape),
                                               GlassCard::cornerRadius * dpr),
                         QColor(0, 0, 0, 64)); // black at 0.25
    }
    // A blur radius of 20 read as two standard deviations: the shadow has
    // faded out completely 20 points beyond the shape.
    blurAlpha(image, CardShadow::blur * dpr / 2.5);

    // The corner spans the outer margin, the curve and the blur's inward reach; past it, the
    // shadow no longer varies along an edge.
    ShadowPatch patch{image, radius + 2 * extent};
    for (auto& entry : cache)
        if (!entry) {
            entry.emplace(dpr, patch);
            return entry->second;
        }
    // All four slots hold other ratios, so the first one is overwritten.
    cache[0].emplace(dpr, patch);
    return cache[0]->second;
}

} // namespace

GlassCard::GlassCard(QWidget* content, const std::optional<QString>& title, QWidget* parent)
    : QWidget(parent)
    , m_content(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(12);
    if (title) {
        m_title = new QLabel(*title, this);
        m_title->setObjectName(QStringLiteral("cardTitle"));
        QColor color = VNTheme::primary();
        color.setAlphaF(color.alphaF() * 0.9f);
        VNTheme::styleText(m_title, VNTextStyle::headline, color);
        column->addWidget(m_title);
    }
    if (content)
        column->addWidget(content);
    setAccessibleRole(this, QAccessible::Grouping, title.value_or(QString()));
    // The shadow needs a parent to live in. A card made without a parent gets its shadow on
    // ParentChange.
    if (parent)
        attachShadow();
}

// The shadow is a child of the card's parent, not of the card, so Qt would not delete it with the
// card.
GlassCard::~GlassCard() {
    delete m_shadow;
}

void GlassCard::setPadding(int padding) {
    layout()->setContentsMargins(padding, padding, padding, padding);
}

// These are the shadow's margins beyond the card: blur on each side, with offsetY less at the top
// and more at the bottom, so the shadow sits offsetY lower. For example, a blur of 20 and an
// offsetY of 4 would give 20, 16, 20 and 24.
QMargins CardShadow::reach() {
    return QMargins(blur, blur - offsetY, blur, blur + offsetY);
}

void GlassCard::attachShadow() {
    // A shadow already in the current parent is kept. One left in an old parent is deleted, and a
    // new one is made in the new parent.
    if (m_shadow && m_shadow->parentWidget() == parentWidget())
        return;
    delete m_shadow;
    m_shadow = nullptr;
    if (!parentWidget())
        return;
    m_shadow = new CardShadow(parentWidget());
    placeShadow();
}

void GlassCard::placeShadow() {
    if (!m_shadow)
        return;
    m_shadow->setGeometry(geometry().marginsAdded(CardShadow::reach()));
    // The shadow is visible exactly when the card is visible within its parent. stackUnder keeps
    // it directly beneath the card, never over it.
    m_shadow->setVisible(isVisibleTo(parentWidget()));
    m_shadow->stackUnder(this);
}

bool GlassCard::event(QEvent* event) {
    // A parent change moves the shadow to the new parent; changes of geometry, visibility or
    // stacking re-place it. Every event still goes on to QWidget.
    switch (event->type()) {
    case QEvent::ParentChange:
        attachShadow();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        placeShadow();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void GlassCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-point stroke is centred on the shape's edge, as a stroked shape is.
    const QPainterPath shape =
        continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
    painter.fillPath(shape, VNTheme::cardFill());
    QPen pen(VNTheme::cardStroke(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(shape, pen);
}

CardShadow::CardShadow(QWidget* parent)
    : QWidget(parent) {
    // Clicks pass through the shadow to whatever lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hideFromAssistiveTechnology(this);
}

void CardShadow::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    // The shadow picture is rebuilt only when the size in device pixels or the ratio changes.
    if (m_cache.size() != pixels || m_cache.devicePixelRatio() != dpr) {
        const ShadowPatch& patch = shadowPatch(dpr);
        const int c = patch.corner;
        const int sw = patch.image.width(), sh = patch.image.height();
        const int w = pixels.width(), h = pixels.height();
        QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        // Nine-slicing needs room for two corners in each direction; a smaller widget gets the
        // whole patch scaled to fit.
        if (w >= 2 * c && h >= 2 * c) {
            QPainter painter(&canvas);
            // Without smoothing, the corners copy at 1:1, and the stretched strips, being uniform
            // along their length, just repeat one value.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            // The patch sits offsetY lower than the card: draw it so.
            const int mw = w - 2 * c, mh = h - 2 * c;
            const int mid = sw - 2 * c;
            const auto piece = [&](int dx, int dy, int dw, int dh, int sx, int sy, int sww,
                                   int shh) {
                if (dw > 0 && dh > 0)
                    painter.drawImage(QRect(dx, dy, dw, dh), patch.image, QRect(sx, sy, sww, shh));
            };
            // The corners are copied as they are. The edge strips stretch the patch's middle band
            // along their length, and the centre piece stretches the middle in both directions.
            // With c at 50 and w at 300, the top edge stretches mid columns to 200.
            piece(0, 0, c, c, 0, 0, c, c);
            piece(c, 0, mw, c, c, 0, mid, c);
            piece(w - c, 0, c, c, sw - c, 0, c, c);
            piece(0, c, c, mh, 0, c, c, sh - 2 * c);
            piece(c, c, mw, mh, c, c, mid, sh - 2 * c);
            piece(w - c, c, c, mh, sw - c, c, c, sh - 2 * c);
            piece(0, h - c, c, c, 0, sh - c, c, c);
            piece(c, h - c, mw, c, c, sh - c, mid, c);
            piece(w - c, h - c, c, c, sw - c, sh - c, c, c);
        } else {
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(canvas.rect(), patch.image);
        }
        // The image holds only alpha; give it the shadow's black.
        {
            QPainter painter(&canvas);
            // SourceIn keeps each pixel's alpha and replaces its colour with black.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(canvas.rect(), Qt::black);
            // Keep the shadow outside the card's own shape.
            painter.setRenderHint(QPainter::Antialiasing);
            // DestinationOut clears the card's own rounded rectangle, found by taking reach() back
            // off in device pixels, so no shadow shows through the translucent card.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            const QMargins m = reach();
            const QRectF card(m.left() * dpr, m.top() * dpr, w - (m.left() + m.right()) * dpr,
                              h - (m.top() + m.bottom()) * dpr);
            painter.fillPath(continuousRoundedRect(card, GlassCard::cornerRadius * dpr), Qt::black);
        }
        m_cache = QPixmap::fromImage(canvas);
        // With the ratio set on the pixmap, drawing it at 0,0 covers the widget in logical pixels.
        m_cache.setDevicePixelRatio(dpr);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_cache);
}
