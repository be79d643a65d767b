#pragma once

#include "core/InstallerModel.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <array>

// One status row: the component at the leading edge, its installed state at
// the trailing edge in the secondary colour. It is one text for assistive
// technology ("{title}: {value}"), not two unrelated labels.
class StatusRowLabel : public QLabel {
    Q_OBJECT

public:
    explicit StatusRowLabel(QWidget* parent = nullptr);

    void showStatus(const QString& title, const QString& value);
    const QString& title() const { return m_title; }
    const QString& value() const { return m_value; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_value;
};

// The status rows as the review and the completion page show them, in the
// caption style.
class StatusBlock : public QWidget {
    Q_OBJECT

public:
    // prefix names the rows for tests ("reviewStatus0"…).
    StatusBlock(const QString& prefix, QWidget* parent = nullptr);

    void showModel(const InstallerModel& model);
    // Shows the model again when field is one that the rows are made from.
    void refresh(const InstallerModel& model, InstallerModel::Field field);

private:
    std::array<StatusRowLabel*, 3> m_rows{};
};
