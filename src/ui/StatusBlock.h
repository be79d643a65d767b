#pragma once

#include <QString>
#include <QWidget>

#include <array>

class InstallerModel;
class QLabel;

// The status rows as the review and the completion page show them: caption
// text, the value at the trailing edge in the secondary colour.
class StatusBlock : public QWidget {
    Q_OBJECT

public:
    // prefix names the value labels for tests ("reviewStatus0"…).
    StatusBlock(const QString& prefix, QWidget* parent = nullptr);

    void showModel(const InstallerModel& model);

private:
    std::array<QLabel*, 3> m_titles{};
    std::array<QLabel*, 3> m_values{};
};
