#include "FileOps.h"
#include "FolderLock.h"
#include "FreeSpace.h"
#include "InstallSupport.h"
#include "InstallerError.h"
#include "InstallerModel.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

void InstallerModel::installXPlanePI() {
    const std::optional<QString> xplane = xplanePath();
    if (!xplane)
        throw InstallerError::installer(11, u"X\u2011Plane folder not set"_s);
    ScopedFolderAccess access(*this, *xplane);
    refuseIfInUse(Step::installPI);

    const std::optional<QString> resources = m_bundle.resourcesPath();
    if (!resources)
        throw InstallerError::installer(92, u"Bundle resources not available"_s);

    const QString pluginSource = childPath(*resources, u"PI_C172TouchPortal.py"_s);
    if (!QFileInfo::exists(pluginSource))
        throw InstallerError::installer(14,
                                        u"Bundled PI_C172TouchPortal.py not found in app bundle"_s);
    logLine(u"PI src: "_s + pluginSource);

    const QString pluginsFolder = childPath(*xplane, u"Resources/plugins"_s);
    const QString pythonPlugins = childPath(pluginsFolder, u"PythonPlugins"_s);
    QString target = pythonPlugins;
    requireFreeSpace(*this,
                     {pluginSource, childPath(*resources, u"aircraft_capabilities.json"_s),
                      childPath(*resources, u"version.json"_s)},
                     pythonPlugins);
    try {
        createFolderWithParents(pythonPlugins);
        logLine(u"Ensured PythonPlugins dir: "_s + pythonPlugins);
    } catch (const InstallerError& error) {
        logLine(
            u"Creating PythonPlugins failed (%1), fallback to XPPython3"_s.arg(error.message()));
        target = childPath(pluginsFolder, u"XPPython3"_s);
        createFolderWithParents(target);
        logLine(u"Ensured XPPython3 dir: "_s + target);
    }

    // One installation at a time in the target folder, for the whole step.
    const FolderLock lock(target);
    const QString pluginFile = childPath(target, u"PI_C172TouchPortal.py"_s);
    copyOverwrite(pluginSource, pluginFile, logLeftoversOf(*this));
    logLine(u"PI copied to: "_s + pluginFile);

    const QString dataSource = childPath(*resources, u"aircraft_capabilities.json"_s);
    if (QFileInfo::exists(dataSource)) {
        const QString dataFile = childPath(target, u"aircraft_capabilities.json"_s);
        copyOverwrite(dataSource, dataFile, logLeftoversOf(*this));
        dropQuarantineRecursively(dataFile);
        logLine(u"aircraft_capabilities.json copied to: "_s + dataFile);
    } else {
        logLine(
            u"\u26A0\uFE0F Bundled aircraft_capabilities.json not found \u2014 aircraft-specific "
            u"components will be disabled"_s);
    }

    writeVersionJSON(target);

    logLine(u"\u2022 Dropping quarantine on PythonPlugins & PI\u2026"_s);
    dropQuarantineRecursively(pluginFile);

    // The model reports what the PythonPlugins folder holds, also after a fallback.
    m_queues->postMain([this, pythonPlugins] {
        setPiPresent(QFileInfo::exists(childPath(pythonPlugins, u"PI_C172TouchPortal.py"_s)));
        setInstalledPI_Version(readVersionKey(u"pi_plugin"_s, pythonPlugins));
    });
    refreshInstalledStates();
}
