#pragma once

#include "core/InstallerModel.h"

#include <QString>
#include <QWidget>

#include <array>

class QLabel;

// The status rows as the review and the completion page show them: caption
// text, the value at the trailing edge in the secondary colour.
class StatusBlock : public QWidget {
    Q_OBJECT

public:
    // prefix names the value labels for tests ("reviewStatus0"…).
    StatusBlock(const QString& prefix, QWidget* parent = nullptr);

    void showModel(const InstallerModel& model);
    // Shows the model again when field is one that the rows are made from.
    void refresh(const InstallerModel& model, InstallerModel::Field field);

private:
    std::array<QLabel*, 3> m_titles{};
    std::array<QLabel*, 3> m_values{};
};
