/*
 * Prepares installed programs. It sets mode 755 on an item, signs it with the configured signing
 * tool when there is one, and collects files of given names under a folder tree. Each step logs
 * its outcome instead of throwing, so one failure does not stop an install.
 */
#include "ChildProcess.h"
#include "FileOps.h"
#include "InstallerError.h"
#include "InstallerModel.h"
#include "platform/ItemStatus.h"
#include "platform/PathBytes.h"
#include "platform/TreeWalk.h"

#include <QFile>

#include <cerrno>

using namespace Qt::StringLiterals;

void InstallerModel::makeExecutable(const QString& path) {
    const QByteArray native = pathBytes(path);
    // The mode is set on the item itself: a link is refused, not followed.
    int error = EINVAL;
    if (!native.isEmpty() && !native.contains('\0'))
        error = setItemMode(native.constData(), 0755);
    if (error != 0) {
        logLine(
            u"\u274C chmod 755 failed for %1: %2"_s.arg(shownPath(path), systemErrorText(error)));
        return;
    }
    logLine(u"\u2022 Set executable on %1"_s.arg(itemName(path)));
}

void InstallerModel::codeSignIfNeeded(const QString& path) {
    // Where the system has no ad-hoc signature, the log says so instead of
    // reporting a signature that was never made.
    if (!m_signingTool) {
        logLine(u"\u2022 Code signing is not used on this system: %1"_s.arg(itemName(path)));
        return;
    }
    // The path goes last after the tool's own arguments; a non-zero exit status is logged but not
    // treated as a failure.
    const ChildOutcome outcome =
        runChildToEnd(m_signingTool->program, m_signingTool->arguments + QStringList{path});
    if (!outcome.started) {
        logLine(u"\u274C Failed to code-sign %1: %2"_s.arg(shownPath(path), outcome.startError));
        return;
    }
    logLine(u"\u2022 Code-signed %1 (status %2)"_s.arg(itemName(path),
                                                       QString::number(outcome.status)));
}

QStringList InstallerModel::findExecutables(const QString& root, const QStringList& names) {
    QStringList found;
    walkTree(pathBytes(root), true, [&](const TreeItem& item) {
        // With no slash, lastIndexOf gives -1 and mid(0) takes the whole path as the name.
        const qsizetype slash = item.path.lastIndexOf('/');
        const QString name = pathFromBytes(item.path.mid(slash + 1));
        // Matching is exact and case-sensitive, and every match is collected, including several of
        // one name in different folders.
        if (names.contains(name))
            found.append(pathFromBytes(item.path));
        return true;
    });
    return found;
}
