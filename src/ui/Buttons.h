#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QPushButton>

#include <optional>

class QPainter;

// How a button's label becomes its appearance: padding, fill, text colour, an
// optional stroke, all clipped to a rounded rectangle of radius 10, and the
// whole dimmed to 0.85 while pressed.
struct VNButtonStyle {
    QMargins padding;
    QColor fill;
    QColor foreground;
    std::optional<QColor> stroke;

    static constexpr qreal cornerRadius = 10;
    static constexpr qreal pressedOpacity = 0.85;

    QSize bodySize(const QString& label, const QFont& font) const;
    // Paints the styled body into body.
    void makeBody(QPainter& painter, const QRectF& body, const QString& label,
                  bool isPressed) const;
};

// The main action: accent fill, white text, 16 by 8 of padding.
struct VNPrimaryButtonStyle : VNButtonStyle {
    VNPrimaryButtonStyle();
};

// Every other action: white at 0.08, the standard text colour, a card-stroke
// border, 12 by 6 of padding.
struct VNSecondaryButtonStyle : VNButtonStyle {
    VNSecondaryButtonStyle();
};

// A push button painted by one of the two styles. Around the body it keeps a
// small margin for the keyboard focus ring.
class VNButton : public QPushButton {
    Q_OBJECT

public:
    VNButton(const QString& text, const VNButtonStyle& style, QWidget* parent = nullptr);

    static constexpr int focusMargin = 3;
    // Disabled buttons are drawn at this opacity so that a refused action
    // does not look available.
    static constexpr qreal disabledOpacity = 0.45;

    const VNButtonStyle& buttonStyle() const { return m_style; }
    // The opacity the body is painted with right now.
    qreal currentOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VNButtonStyle m_style;
};

// The on/off control of the review page: a rounded box, filled with the
// accent and ticked when on, with its label beside it. Space switches it;
// Return is left to the window's default button, as on any check box.
class VNToggle : public QAbstractButton {
    Q_OBJECT

public:
    explicit VNToggle(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
};
