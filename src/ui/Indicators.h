#pragma once

#include <QProgressBar>
#include <QWidget>

// The small indeterminate spinner shown while the model is busy. It animates
// only while it is on screen.
class VNSpinner : public QWidget {
    Q_OBJECT

public:
    explicit VNSpinner(QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(16, 16); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_timer = 0;
    int m_angle = 0;
};

// A thin determinate bar in the accent colour on a faint track. It stays a
// QProgressBar so that assistive technology reads its value.
class VNProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit VNProgressBar(QWidget* parent = nullptr);

    static constexpr int steps = 1000;
    void setFraction(double fraction);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
