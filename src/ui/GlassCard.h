#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class CardShadow;
class QLabel;
class QVBoxLayout;

// The translucent container of the pages: a rounded rectangle (radius 14)
// filled with the card fill, a 1-point stroke and a soft shadow, around a
// column holding an optional headline title and the content, 14 from the edge
// and 12 apart.
//
// A widget cannot paint outside its own rectangle, so the shadow is a sibling
// widget stacked just below the card and following its geometry.
class GlassCard : public QWidget {
    Q_OBJECT

public:
    explicit GlassCard(QWidget* content = nullptr, const std::optional<QString>& title = {},
                       QWidget* parent = nullptr);
    ~GlassCard() override;

    static constexpr qreal cornerRadius = 14;
    static constexpr int padding = 14;

    // Space between the card's edge and its column; 14 unless a content that
    // must reach the edge (a scrolling area) provides the space itself.
    void setPadding(int padding);

    // The title label; null for a card without title.
    QLabel* titleLabel() const { return m_title; }
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void attachShadow();
    void placeShadow();

    QLabel* m_title = nullptr;
    QWidget* m_content = nullptr;
    QPointer<CardShadow> m_shadow;
};

// Black at 0.25, blurred over 20, 10 below the card; drawn only outside the
// card's shape so that the translucent card does not look muddy. The pixmap
// is rebuilt only when the size or the device pixel ratio changes.
class CardShadow : public QWidget {
    Q_OBJECT

public:
    explicit CardShadow(QWidget* parent);

    static constexpr int blur = 20;
    static constexpr int offsetY = 10;
    // How far the shadow reaches beyond the card on each side.
    static QMargins reach();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_cache;
};
