#include "FileOps.h"
#include "FolderLock.h"
#include "FreeSpace.h"
#include "InstallSupport.h"
#include "InstallerError.h"
#include "InstallerModel.h"

#include "platform/ItemStatus.h"
#include "platform/PathBytes.h"

#include <QFileInfo>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// PythonPlugins, created when missing. Something else under its name, or a
// folder that cannot be made, fails the step with what to do about it.
void ensurePythonPluginsFolder(const QString& folder) {
    const QByteArray path = pathBytes(folder);
    try {
        createFolderWithParents(folder);
    } catch (const InstallerError& error) {
        const ItemStatus status = itemStatus(path.constData());
        if (status.error == 0 && targetStatus(path.constData()).type != ItemType::folder)
            throw InstallerError(
                error.domain(), ENOTDIR,
                u"%1 is not a folder: move it away, then press Retry."_s.arg(shownPath(folder)));
        throw InstallerError(error.domain(), error.code(),
                             error.message() +
                                 u". Make sure it can be created, then press Retry."_s);
    }
}

} // namespace

void InstallerModel::installXPlanePI() {
    installXPlanePI(xplanePath());
}

void InstallerModel::installXPlanePI(const std::optional<QString>& xplane) {
    if (!xplane)
        throw InstallerError::installer(11, u"X\u2011Plane folder not set"_s);
    ScopedFolderAccess access(*this, *xplane);
    refuseIfInUse(Step::installPI, {xplane, std::nullopt});

    const std::optional<QString> resources = m_bundle.resourcesPath();
    if (!resources)
        throw InstallerError::installer(92, u"Bundle resources not available"_s);

    const QString pluginSource = childPath(*resources, u"PI_C172TouchPortal.py"_s);
    if (!QFileInfo::exists(pluginSource))
        throw InstallerError::installer(14,
                                        u"Bundled PI_C172TouchPortal.py not found in app bundle"_s);
    logLine(u"PI src: "_s + shownPath(pluginSource));

    const QString pluginsFolder = childPath(*xplane, u"Resources/plugins"_s);
    const QString pythonPlugins = childPath(pluginsFolder, u"PythonPlugins"_s);
    const QString dataSource = childPath(*resources, u"aircraft_capabilities.json"_s);
    requireFreeSpace(*this, {pluginSource, dataSource, childPath(*resources, u"version.json"_s)},
                     pythonPlugins);
    // XPPython3 loads plugins from PythonPlugins alone: when that cannot be
    // had, nothing is installed anywhere else.
    ensurePythonPluginsFolder(pythonPlugins);
    logLine(u"Ensured PythonPlugins dir: "_s + shownPath(pythonPlugins));

    // One installation at a time in the folder, for the whole step.
    const FolderLock lock(pythonPlugins);
    // The plugin, its data file and its version record are one set: all of
    // them take their places, or none does.
    std::vector<ComponentItem> items{{u"PI_C172TouchPortal.py"_s, pluginSource}};
    const bool withData = QFileInfo::exists(dataSource);
    if (withData)
        items.push_back({u"aircraft_capabilities.json"_s, dataSource});
    items.push_back({u"version.json"_s, bundleVersionFileURL()});
    FileTransaction(systemFilePrimitives(), logLeftoversOf(*this)).place(pythonPlugins, items);

    const QString pluginFile = childPath(pythonPlugins, u"PI_C172TouchPortal.py"_s);
    logLine(u"PI copied to: "_s + shownPath(pluginFile));
    if (withData) {
        const QString dataFile = childPath(pythonPlugins, u"aircraft_capabilities.json"_s);
        dropQuarantineRecursively(dataFile);
        logLine(u"aircraft_capabilities.json copied to: "_s + shownPath(dataFile));
    } else {
        logLine(
            u"\u26A0\uFE0F Bundled aircraft_capabilities.json not found \u2014 aircraft-specific "
            u"components will be disabled"_s);
    }

    logLine(u"\u2022 Dropping quarantine on PythonPlugins & PI\u2026"_s);
    dropQuarantineRecursively(pluginFile);
    // The version record is the installer's own, never a download.
    removeQuarantineNative(childPath(pythonPlugins, u"version.json"_s));

    // The model reports what the PythonPlugins folder holds, also after a
    // fallback; a folder the pages do not show is not reported.
    if (xplane == xplanePath())
        m_queues->postMain([this, pythonPlugins] {
            setPiPresent(QFileInfo::exists(childPath(pythonPlugins, u"PI_C172TouchPortal.py"_s)));
            setInstalledPI_Version(readVersionKey(u"pi_plugin"_s, pythonPlugins));
        });
    refreshInstalledStates();
}
