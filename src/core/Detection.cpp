#include "InstallSupport.h"
#include "InstallerModel.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Shown for a component that is there but whose version cannot be read.
const QString unknownVersion = u"\u2014"_s;

QString xppython3Folder(const QString& xplane) {
    return childPath(xplane, u"Resources/plugins/XPPython3"_s);
}

QString pythonPluginsFolder(const QString& xplane) {
    return childPath(xplane, u"Resources/plugins/PythonPlugins"_s);
}

QString pluginFile(const QString& xplane) {
    return childPath(pythonPluginsFolder(xplane), u"PI_C172TouchPortal.py"_s);
}

QString touchPortalPluginFolder(const QString& plugins) {
    return childPath(plugins, u"xplane-touchportal-vantelo-plugin"_s);
}

// An item of any kind at the path; a link counts when its target exists.
bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

} // namespace

void InstallerModel::detect() {
    setIsBusy(true);
    setError(std::nullopt);
    setLog({}); // the on-screen log only; installer.log keeps every line
    setOverallProgress(0.0);
    logLine(u"Detecting X\u2011Plane & Touch Portal"_s);

    if (const std::optional<QString> xplane = restoreBookmark(m_xpBookmarkKey)) {
        setXplanePath(xplane);
        setXplaneDetected(true);
        logLine(u"\u2022 X\u2011Plane (bookmarked): %1"_s.arg(*xplane));
        refreshInstalledStates();
    } else {
        setXplaneDetected(false);
        logLine(u"\u2022 X\u2011Plane not detected (no bookmark yet)"_s);
    }

    if (const std::optional<QString> plugins = restoreBookmark(m_tpBookmarkKey)) {
        setTouchPortalPlugins(plugins);
        setTpDetected(true);
        logLine(u"\u2022 Touch Portal (bookmarked): %1"_s.arg(*plugins));
        refreshInstalledStates();
    } else {
        // The usual place is taken as it is: no bookmark, no access started.
        const QString usual = QDir::homePath() + u"/Documents/TouchPortal/plugins"_s;
        if (exists(usual)) {
            setTouchPortalPlugins(usual);
            setTpDetected(true);
            logLine(u"\u2022 Touch Portal (default): %1"_s.arg(usual));
            refreshInstalledStates();
        } else {
            setTpDetected(false);
            logLine(u"\u2022 Touch Portal not detected automatically"_s);
        }
    }

    // A first reading at once; the refreshes queued above overwrite it when
    // their tasks run.
    if (bundleVersion()) {
        if (const std::optional<QString> xplane = xplanePath()) {
            setInstalledXPPythonVersion(
                readVersionKey(u"xplane_plugin"_s, xppython3Folder(*xplane)));
            setPiPresent(exists(pluginFile(*xplane)));
            setInstalledPI_Version(readVersionKey(u"pi_plugin"_s, pythonPluginsFolder(*xplane)));
        } else {
            setInstalledXPPythonVersion(std::nullopt);
            setInstalledPI_Version(std::nullopt);
            setPiPresent(false);
        }
        if (const std::optional<QString> plugins = touchPortalPlugins())
            setInstalledTP_Version(
                readVersionKey(u"touchportal_plugin"_s, touchPortalPluginFolder(*plugins)));
        else
            setInstalledTP_Version(std::nullopt);
    }

    m_queues->postMain([this] { setIsBusy(false); });
}

void InstallerModel::refreshInstalledStates() {
    // Each folder is read once, through its guarded getter: this may run on
    // the install thread.
    const std::optional<QString> xplane = xplanePath();

    if (!xplane) {
        m_queues->postMain([this] {
            setInstalledXPPythonVersion(std::nullopt);
            setPiPresent(false);
            setInstalledPI_Version(std::nullopt);
        });
    } else {
        const QString xppython3 = xppython3Folder(*xplane);
        if (exists(xppython3)) {
            const QString version =
                readVersionKey(u"xplane_plugin"_s, xppython3).value_or(unknownVersion);
            m_queues->postMain([this, version] { setInstalledXPPythonVersion(version); });
        } else {
            m_queues->postMain([this] { setInstalledXPPythonVersion(std::nullopt); });
        }

        // The plugin file alone decides whether the plugin is there.
        if (exists(pluginFile(*xplane))) {
            const QString version = readVersionKey(u"pi_plugin"_s, pythonPluginsFolder(*xplane))
                                        .value_or(unknownVersion);
            m_queues->postMain([this, version] {
                setPiPresent(true);
                setInstalledPI_Version(version);
            });
        } else {
            m_queues->postMain([this] {
                setPiPresent(false);
                setInstalledPI_Version(std::nullopt);
            });
        }
    }

    const std::optional<QString> plugins = touchPortalPlugins();
    if (plugins && exists(touchPortalPluginFolder(*plugins))) {
        const QString version =
            readVersionKey(u"touchportal_plugin"_s, touchPortalPluginFolder(*plugins))
                .value_or(unknownVersion);
        m_queues->postMain([this, version] { setInstalledTP_Version(version); });
    } else {
        m_queues->postMain([this] { setInstalledTP_Version(std::nullopt); });
    }
}
