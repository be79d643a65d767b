#include "FileOps.h"
#include "FolderLock.h"
#include "FreeSpace.h"
#include "InstallSupport.h"
#include "InstallerError.h"
#include "InstallerModel.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

void InstallerModel::installTPPlugin() {
    installTPPlugin(touchPortalPlugins());
}

void InstallerModel::installTPPlugin(const std::optional<QString>& plugins) {
    if (!plugins)
        throw InstallerError::installer(12, u"Touch Portal plugins folder not set"_s);
    refuseIfInUse(Step::installTP, {std::nullopt, plugins});
    const std::optional<QString> resources = m_bundle.resourcesPath();
    if (!resources)
        throw InstallerError::installer(92, u"Bundle resources not available"_s);
    const QString source = childPath(*resources, u"tp-plugin"_s);
    requireFreeSpace(*this, {source, childPath(*resources, u"version.json"_s)}, *plugins);

    // Only the plugins folder is created beforehand: the plugin folder itself
    // appears when the copy is complete, so a failed copy leaves no empty
    // plugin folder that would read as installed.
    createFolderWithParents(*plugins);
    // One installation at a time in the plugins folder, for the whole step.
    const FolderLock lock(*plugins);
    const QString pluginFolder = childPath(*plugins, u"xplane-touchportal-vantelo-plugin"_s);
    // The version record goes in with the plugin folder, never after it.
    const QString versionFile = bundleVersionFileURL();
    FileTransaction(systemFilePrimitives(), logLeftoversOf(*this))
        .place(*plugins, {ComponentItem{u"xplane-touchportal-vantelo-plugin"_s,
                                        source,
                                        {{u"version.json"_s, versionFile}}}});
    // The version record is the installer's own, never a download.
    removeQuarantineNative(childPath(pluginFolder, u"version.json"_s));

    const QStringList& names = touchPortalExecutableNames;
    const QStringList executables = findExecutables(pluginFolder, names);
    if (executables.isEmpty()) {
        QStringList quoted;
        for (const QString& name : names)
            quoted.append(u'"' + name + u'"');
        logLine(u"\u26A0\uFE0F No executables found matching [%1] under %2"_s.arg(
            quoted.join(u", "_s), shownPath(pluginFolder)));
    }
    for (const QString& executable : executables) {
        makeExecutable(executable); // refuses, and says so, for a link
        // A link found by name may point anywhere: no mark or signature is
        // changed through it.
        if (QFileInfo(executable).isSymLink())
            continue;
        dropQuarantineRecursively(executable);
        codeSignIfNeeded(executable);
    }

    if (plugins == touchPortalPlugins())
        m_queues->postMain([this, pluginFolder] {
            setInstalledTP_Version(readVersionKey(u"touchportal_plugin"_s, pluginFolder));
        });
    refreshInstalledStates();
}
