/*
 * Installs the bundled XPPython3 plugin folder into an X-Plane folder's Resources/plugins. The
 * step first checks the folder, refuses while it is in use, finds the bundled source and checks
 * free space. It then creates and locks the plugins folder and places the folder, with its version
 * record, through a FileTransaction. After placement it clears quarantine marks, running a helper
 * program through runHelperOn only when marks remain, code-signs the plugin files and refreshes
 * the installed states. Failures before placement throw; after it they are only logged.
 */
#include "FileOps.h"
#include "FolderLock.h"
#include "FreeSpace.h"
#include "InstallSupport.h"
#include "InstallerError.h"
#include "InstallerModel.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

// Uses the X-Plane path currently set in the model.
void InstallerModel::installXPPython3() {
    installXPPython3(xplanePath());
}

void InstallerModel::installXPPython3(const std::optional<QString>& xplane) {
    // Error 10 is raised before any folder access is taken.
    if (!xplane)
        throw InstallerError::installer(10, u"X\u2011Plane folder not set"_s);
    ScopedFolderAccess access(*this, *xplane);
    refuseIfInUse(Step::installXPPython, {xplane, std::nullopt});

    const std::optional<QString> resources = m_bundle.resourcesPath();
    if (!resources)
        throw InstallerError::installer(92, u"Bundle resources not available"_s);

    // The source is resources/xppython3/XPPython3 inside the bundle.
    const QString source = childPath(*resources, u"xppython3/XPPython3"_s);
    if (!QFileInfo::exists(source)) {
        const QString message = u"Bundled XPPython3 not found at %1"_s.arg(shownPath(source));
        logLine(u"\u274C "_s + message);
        throw InstallerError::installer(91, message);
    }
    logLine(u"\u2022 Source XPPython3: "_s + shownPath(source));

    const QString pluginsFolder = childPath(*xplane, u"Resources/plugins"_s);
    // Space for both the folder and its version record is checked against the plugins folder
    // before anything is created there.
    requireFreeSpace(*this, {source, childPath(*resources, u"version.json"_s)}, pluginsFolder);
    createFolderWithParents(pluginsFolder);
    // One installation at a time in the plugins folder, for the whole step.
    const FolderLock lock(pluginsFolder);
    const QString destination = childPath(pluginsFolder, u"XPPython3"_s);
    logLine(u"\u2022 Destination: "_s + shownPath(destination));
    // The version record goes in with the folder, never after it.
    const QString versionFile = childPath(*resources, u"version.json"_s);
    // A bundle without version.json still installs the folder, only without the record.
    const bool withVersion = QFileInfo::exists(versionFile);
    ComponentItem xppython3{u"XPPython3"_s, source};
    if (withVersion)
        xppython3.additions.emplace_back(u"version.json"_s, versionFile);
    FileTransaction(systemFilePrimitives(), logLeftoversOf(*this))
        .place(pluginsFolder, {xppython3});
    logLine(u"\u2022 Copied XPPython3 \u2192 OK"_s);
    if (withVersion) {
        // The version record is the installer's own, never a download.
        removeQuarantineNative(childPath(destination, u"version.json"_s));
        logLine(u"\u2022 version.json written"_s);
    }

    // From here on nothing fails the step: what remains marked is only reported.
    logLine(u"\u2022 Dropping quarantine on XPPython3\u2026"_s);
    logLine(u"\u2022 Dropping quarantine in XPPython3 platform folder(s)\u2026"_s);
    std::optional<QString> target;
    qsizetype markedInTarget = 0; // by the count made right after the drop
    // Each platform folder that exists gets a drop and a summary, but only the first one found
    // becomes the target. If the first name is absent and the second exists, the second is the
    // target.
    for (const QString& name : xppython3PlatformFolders) {
        const QString folder = destination + u'/' + name;
        if (!QFileInfo::exists(folder))
            continue;
        const qsizetype marked =
            dropAndSummarizeQuarantine(folder, shownPath(u"XPPython3/"_s + name), 12);
        if (!target) {
            target = folder;
            markedInTarget = marked;
        }
    }
    // With no platform folder present, the whole destination folder is the target.
    if (!target) {
        markedInTarget = dropAndSummarizeQuarantine(destination, u"XPPython3"_s, 12);
        target = destination;
    }

    // Where that count found no mark (links looked at through their
    // targets, as here), the strong pass and the last look would only walk
    // the tree again: dropping marks elsewhere never adds one.
    const QString targetName = QFileInfo(*target).fileName();
    logLine(u"\u2022 Clearing quarantine (native, strong) in %1\u2026"_s.arg(targetName));
    forceClearQuarantine(*target, 20, markedInTarget == 0);

    // With a count of zero, hasAnyQuarantine is never called; otherwise a last look decides
    // whether the helper runs.
    if (markedInTarget == 0 || !hasAnyQuarantine(*target, 5000)) {
        logLine(u"\u2022 No quarantine left under %1; helper not needed."_s.arg(targetName));
    } else {
        runHelperOn(*target, pluginsFolder);
    }

    // Each XPPython3.xpl found under the target goes through codeSignIfNeeded; finding none is
    // only logged.
    const QStringList plugins = findExecutables(*target, {u"XPPython3.xpl"_s});
    if (plugins.isEmpty()) {
        logLine(
            u"\u26A0\uFE0F XPPython3.xpl not found under %1; skipping code-sign"_s.arg(targetName));
    } else {
        for (const QString& plugin : plugins)
            codeSignIfNeeded(plugin);
    }

    // Reached only when nothing above threw, so a failed step leaves the states unrefreshed.
    refreshInstalledStates();
}

// Installs the helper into helperFolder, runs it on target, retries at most once and removes it
// again. A helper that cannot be installed only produces a logged warning.
void InstallerModel::runHelperOn(const QString& target, const QString& helperFolder) {
    const QString targetName = QFileInfo(target).fileName();
    logLine(
        u"\u2022 Some items still quarantined under %1. Installing & invoking XPPython3 helper\u2026"_s
            .arg(targetName));
    const std::optional<QString> helper = installDropHelper(helperFolder);
    if (!helper) {
        logLine(u"\u26A0\uFE0F Could not install helper; skipping helper execution."_s);
        return;
    }
    // A helper shipped as an .app bundle also needs its inner executables made runnable, here and
    // before the retry.
    const bool isApp = QFileInfo(*helper).suffix() == u"app"_s;

    logLine(u"\u2022 Cleaning quarantine on helper %1\u2026"_s.arg(QFileInfo(*helper).fileName()));
    // The helper's own quarantine marks are dropped before it is executed.
    dropQuarantineRecursively(*helper);
    if (isApp)
        makeBundleExecutablesRunnable(*helper);

    logLine(u"\u2022 Executing Drop Quarantine from "_s + shownPath(*helper));
    int status = runDropHelper(*helper, target);
    logLine(u"\u2022 Drop Quarantine helper exit status: "_s + QString::number(status));

    // There is one retry, only when the helper failed and marks remain; a nonzero status with
    // nothing left marked is not retried.
    if (status != 0 && hasAnyQuarantine(target, 5000)) {
        logLine(u"\u2022 Helper returned %1. Retrying after extra cleanup\u2026"_s.arg(status));
        dropQuarantineRecursively(target);
        dropQuarantineRecursively(*helper);
        if (isApp)
            makeBundleExecutablesRunnable(*helper);
        status = runDropHelper(*helper, target);
        logLine(u"\u2022 Drop Quarantine retry exit status: "_s + QString::number(status));
    }

    if (hasAnyQuarantine(target, 5000))
        logLine(
            u"\u26A0\uFE0F Quarantine still present under %1 after helper run"_s.arg(targetName));
    else
        logLine(u"\u2705 Quarantine cleared under %1"_s.arg(targetName));

    // Reached on every path past a successful helper install, whatever the exit status.
    removeDropHelper(*helper);
}
