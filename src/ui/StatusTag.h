#pragma once

#include <QLabel>

// The small framed status label ("Detected"): caption2 white text, 8 by 4 of
// padding, white at 0.12 behind it and an accent outline at 0.9, all clipped
// to a rounded rectangle of radius 8.
class VNStatusTag : public QLabel {
    Q_OBJECT

public:
    explicit VNStatusTag(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
