#pragma once

#include <QList>
#include <QString>

#include <optional>

class InstallerModel;
struct InstalledVersions;

// One row of the status block that the review and completion pages show:
// a component and its installed version, none when it is not installed.
struct StatusRow {
    QString title;
    std::optional<QString> version;

    bool operator==(const StatusRow&) const = default;
};

// XPPython3, the Vantelo X-Plane plugin and the Touch Portal plugin, in
// that order. The plugin counts as installed when its file is present, with
// an em dash for a version that could not be read.
QList<StatusRow> installedStatusRows(const InstallerModel& model);
QList<StatusRow> installedStatusRows(const InstalledVersions& versions);

// "Installed v{version}", or "Not installed" for none.
QString installedStatusText(const std::optional<QString>& version);
