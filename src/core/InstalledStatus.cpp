/*
 * Builds the three status rows from installed versions, taken either from the model or passed in
 * directly, and formats one version for display.
 */
#include "InstalledStatus.h"

#include "InstallerModel.h"

using namespace Qt::StringLiterals;

QList<StatusRow> installedStatusRows(const InstallerModel& model) {
    return installedStatusRows(InstalledVersions{model.installedXPPythonVersion(),
                                                 model.piPresent(), model.installedPI_Version(),
                                                 model.installedTP_Version()});
}

QList<StatusRow> installedStatusRows(const InstalledVersions& versions) {
    std::optional<QString> pluginVersion;
    // Presence decides the plugin's row: present with no readable version gives the em dash;
    // absent gives none, even if a version is held.
    if (versions.piPresent)
        pluginVersion = versions.pi.value_or(u"\u2014"_s);
    return {
        {u"X\u2011Plane Plugin \u2013 XPPython3"_s, versions.xppython3},
        {u"X\u2011Plane Plugin \u2013 Vantelo (PI)"_s, pluginVersion},
        {u"Touch Portal Plugin \u2013 Vantelo"_s, versions.touchPortal},
    };
}

QString installedStatusText(const std::optional<QString>& version) {
    return version ? u"Installed v"_s + *version : u"Not installed"_s;
}
