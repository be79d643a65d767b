#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class InstallerModel;
class QLabel;

// One line of the installed-state summary: the component and what is installed.
struct ComponentStatusRow {
    QString title;
    QString value; // "Installed v{version}" or "Not installed"
};

// The three rows, XPPython3, the X‑Plane plugin and the Touch Portal plugin.
// A plugin file present without a readable version shows as installed in
// version "—".
std::array<ComponentStatusRow, 3> componentStatusRows(const InstallerModel& model);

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
