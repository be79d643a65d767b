#include "../platform/AbsolutePath.h"
#include "../platform/SmallFile.h"
#include "../platform/TouchPortalFolder.h"
#include "../platform/XPlaneInstallList.h"
#include "InstallSupport.h"
#include "InstallerError.h"
#include "InstallerModel.h"
#include "XPlaneFolder.h"
#include "platform/ItemStatus.h"
#include "platform/PathBytes.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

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
    const QByteArray bytes = pathBytes(path);
    return !bytes.contains('\0') && targetStatus(bytes.constData()).error == 0;
}

// A real list holds a line or two; reading stops here, so a damaged or
// hostile file cannot make detection slow.
constexpr qsizetype maxListBytes = 64 * 1024;

// What X-Plane's own list of installations gives.
struct InstallListFinding {
    std::optional<QString> folder; // the first listed folder that looks like X-Plane
    qsizetype others = 0;          // further listed folders that do
    QString problem;               // why nothing was taken, when the list is there
    QStringList skipped;           // listed folders that exist but do not look like X-Plane
};

// One line of the list as a folder path: absolute, valid UTF-8, no NUL,
// with '/' separators, without a carriage return or trailing slashes (a
// root keeps its own); none for anything else.
std::optional<QString> listedPath(QByteArray line) {
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty() || line.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString path = QDir::fromNativeSeparators(decoder(line));
    if (decoder.hasError() || !isAbsoluteDiskPath(path))
        return std::nullopt;
    while (path.size() > 1 && path.endsWith(u'/') && !QFileInfo(path).isRoot())
        path.chop(1);
    return path;
}

InstallListFinding readInstallList(const QString& listPath) {
    InstallListFinding finding;
    SmallFileRead read = readSmallFile(listPath, maxListBytes);
    switch (read.outcome) {
    case SmallFileRead::Outcome::missing:
        return finding;
    case SmallFileRead::Outcome::notAFile:
        finding.problem = u"is not a file"_s;
        return finding;
    case SmallFileRead::Outcome::unreadable:
        finding.problem = u"could not be read: "_s + systemErrorText(read.error);
        return finding;
    case SmallFileRead::Outcome::read:
        break;
    }
    QByteArray* bytes = &read.bytes;
    // Reading stopped at the limit: the last line may be cut short, and a
    // cut path may name another folder that exists.
    if (read.truncated)
        bytes->truncate(bytes->lastIndexOf('\n') + 1);
    if (bytes->startsWith("\xEF\xBB\xBF"))
        bytes->remove(0, 3);

    QSet<QString> seen;
    for (const QByteArray& line : bytes->split('\n')) {
        const std::optional<QString> path = listedPath(line);
        if (!path || seen.contains(*path) || !QFileInfo(*path).isDir())
            continue;
        seen.insert(*path);
        // A stale line, "/" or a home folder: X-Plane is not there.
        if (const XPlaneFolderFacts facts = examineXPlaneFolder(*path); !facts.looksLikeXPlane()) {
            finding.skipped.append(
                u"\u2022 X\u2011Plane installation list %1 names %2, which does not look like an "
                u"X\u2011Plane installation (%3); skipped"_s.arg(shownPath(listPath),
                                                                 shownPath(*path), facts.missing));
            continue;
        }
        if (!finding.folder)
            finding.folder = path;
        else
            ++finding.others;
    }
    if (!finding.folder)
        finding.problem = finding.skipped.isEmpty() ? u"lists no existing folder"_s
                                                    : u"lists no X\u2011Plane installation"_s;
    return finding;
}

// Shown after the detected folder when the list names more installations.
QString othersNote(qsizetype others) {
    if (others == 0)
        return {};
    if (others == 1)
        return u" \u2013 1 other installation listed; \u201CBrowse\u2026\u201D chooses it"_s;
    return u" \u2013 %1 other installations listed; \u201CBrowse\u2026\u201D chooses another"_s.arg(
        others);
}

void finishInterruptedInXPlane(InstallerModel& model, const QString& xplane) {
    finishInterruptedWork(model, childPath(xplane, u"Resources/plugins"_s));
    finishInterruptedWork(model, pythonPluginsFolder(xplane));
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
        logLine(u"\u2022 X\u2011Plane (bookmarked): %1"_s.arg(shownPath(*xplane)));
        examineXPlane();
        finishInterruptedInXPlane(*this, *xplane);
        refreshInstalledStates();
    } else {
        // X-Plane's own list of installations, taken as it is, like the
        // usual Touch Portal folder: no bookmark, no access started.
        const QString listPath = xplaneInstallListPath();
        const InstallListFinding listed = readInstallList(listPath);
        for (const QString& skipped : listed.skipped)
            logLine(skipped);
        if (listed.folder) {
            setXplanePath(listed.folder);
            setXplaneDetected(true);
            logLine(u"\u2022 X\u2011Plane (listed in %1): %2"_s.arg(shownPath(listPath),
                                                                    shownPath(*listed.folder)) +
                    othersNote(listed.others));
            examineXPlane();
            finishInterruptedInXPlane(*this, *listed.folder);
            refreshInstalledStates();
        } else {
            if (!listed.problem.isEmpty())
                logLine(u"\u2022 X\u2011Plane installation list %1 %2"_s.arg(shownPath(listPath),
                                                                             listed.problem));
            setXplaneDetected(false);
            logLine(u"\u2022 X\u2011Plane not detected (no bookmark yet)"_s);
        }
    }

    if (const std::optional<QString> plugins = restoreBookmark(m_tpBookmarkKey)) {
        setTouchPortalPlugins(plugins);
        setTpDetected(true);
        logLine(u"\u2022 Touch Portal (bookmarked): %1"_s.arg(shownPath(*plugins)));
        finishInterruptedWork(*this, *plugins);
        refreshInstalledStates();
    } else {
        // The usual place is taken as it is: no bookmark, no access started.
        const QString usual = usualTouchPortalPluginsPath();
        if (exists(usual)) {
            setTouchPortalPlugins(usual);
            setTpDetected(true);
            logLine(u"\u2022 Touch Portal (default): %1"_s.arg(shownPath(usual)));
            finishInterruptedWork(*this, usual);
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

void InstallerModel::examineXPlane() {
    const std::optional<QString> xplane = xplanePath();
    if (!xplane) {
        setXplaneFolderNote(std::nullopt);
        setXplaneVersion(std::nullopt);
        return;
    }
    const XPlaneFolderFacts facts = examineXPlaneFolder(*xplane);
    const QString warning = facts.warning();
    setXplaneVersion(facts.version);
    setXplaneFolderNote(warning.isEmpty() ? std::nullopt : std::optional(warning));
    // A folder chosen on purpose is kept (set-ups differ), and said so.
    for (const QString& line : warning.split(u'\n', Qt::SkipEmptyParts))
        logLine(line);
}

ComponentFolders InstallerModel::chosenFolders() const {
    return {xplanePath(), touchPortalPlugins()};
}

ComponentFolders InstallerModel::findFolders() {
    // The same places, in the same order, as detect().
    ComponentFolders folders = chosenFolders();
    if (!folders.xplane) {
        folders.xplane = restoreBookmark(m_xpBookmarkKey);
        if (!folders.xplane)
            folders.xplane = readInstallList(xplaneInstallListPath()).folder;
        if (folders.xplane)
            finishInterruptedInXPlane(*this, *folders.xplane);
    }
    if (!folders.touchPortal) {
        folders.touchPortal = restoreBookmark(m_tpBookmarkKey);
        if (const QString usual = usualTouchPortalPluginsPath();
            !folders.touchPortal && exists(usual))
            folders.touchPortal = usual;
        if (folders.touchPortal)
            finishInterruptedWork(*this, *folders.touchPortal);
    }
    return folders;
}

InstalledVersions InstallerModel::readInstalledVersions(const ComponentFolders& folders) {
    InstalledVersions found;
    if (const std::optional<QString>& xplane = folders.xplane) {
        const QString xppython3 = xppython3Folder(*xplane);
        if (exists(xppython3))
            found.xppython3 =
                readVersionKey(u"xplane_plugin"_s, xppython3).value_or(unknownVersion);
        // The plugin file alone decides whether the plugin is there.
        if (exists(pluginFile(*xplane))) {
            found.piPresent = true;
            found.pi = readVersionKey(u"pi_plugin"_s, pythonPluginsFolder(*xplane))
                           .value_or(unknownVersion);
        }
    }
    if (const std::optional<QString>& plugins = folders.touchPortal;
        plugins && exists(touchPortalPluginFolder(*plugins)))
        found.touchPortal =
            readVersionKey(u"touchportal_plugin"_s, touchPortalPluginFolder(*plugins))
                .value_or(unknownVersion);
    return found;
}

void InstallerModel::refreshInstalledStates() {
    // Each folder is read once, through its guarded getter: this may run on
    // the install thread.
    const ComponentFolders folders = chosenFolders();
    const InstalledVersions found = readInstalledVersions(folders);
    if (!folders.xplane) {
        m_queues->postMain([this] {
            setInstalledXPPythonVersion(std::nullopt);
            setPiPresent(false);
            setInstalledPI_Version(std::nullopt);
        });
    } else {
        m_queues->postMain([this, found] { setInstalledXPPythonVersion(found.xppython3); });
        m_queues->postMain([this, found] {
            setPiPresent(found.piPresent);
            setInstalledPI_Version(found.pi);
        });
    }
    m_queues->postMain([this, found] { setInstalledTP_Version(found.touchPortal); });
}
