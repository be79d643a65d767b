#include "InstalledStatus.h"

#include "InstallerModel.h"

using namespace Qt::StringLiterals;

QList<StatusRow> installedStatusRows(const InstallerModel& model) {
    std::optional<QString> pluginVersion;
    if (model.piPresent())
        pluginVersion = model.installedPI_Version().value_or(u"\u2014"_s);
    return {
        {u"X\u2011Plane Plugin \u2013 XPPython3"_s, model.installedXPPythonVersion()},
        {u"X\u2011Plane Plugin \u2013 Vantelo (PI)"_s, pluginVersion},
        {u"Touch Portal Plugin \u2013 Vantelo"_s, model.installedTP_Version()},
    };
}

QString installedStatusText(const std::optional<QString>& version) {
    return version ? u"Installed v"_s + *version : u"Not installed"_s;
}
