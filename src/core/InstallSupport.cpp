/*
 * Helpers shared by the install steps: creating a folder path, joining paths, holding folder
 * access for a scope, routing file-layer reports into the model's log, and settling interrupted
 * work before a step reads a folder. finishInterruptedWork builds a FileTransaction on the system
 * file primitives, with logLeftoversOf's callbacks, so that what it reports reaches the log.
 */
#include "InstallSupport.h"
#include "platform/PathBytes.h"

#include "FolderLock.h"
#include "InstallerError.h"
#include "InstallerModel.h"
#include "platform/ItemStatus.h"
#include "platform/PlatformNames.h"

#include <QFile>

#include <cerrno>

using namespace Qt::StringLiterals;

void createFolderWithParents(const QString& path) {
    const QByteArray native = pathBytes(path);
    // Walk down from the root, creating each missing component; the user's
    // umask decides the mode, as for any folder they make.
    for (qsizetype slash = native.indexOf('/', 1);; slash = native.indexOf('/', slash + 1)) {
        // Each prefix up to a slash is made in turn. Starting the search at 1 skips the root's
        // slash: for "/a/b", the loop makes "/a", then the whole "/a/b" once no slash is left.
        const QByteArray prefix = slash < 0 ? native : native.left(slash);
        if (!prefix.isEmpty()) {
            // EEXIST is accepted at every level, whatever the existing item is; the check after
            // the loop catches a final item that is not a folder.
            if (const int error = makeFolder(prefix.constData()); error != 0 && error != EEXIST)
                throw InstallerError::fromErrno(
                    error, u"Could not create the folder %1"_s.arg(shownPath(path)));
        }
        if (slash < 0)
            break;
    }
    const ItemStatus status = targetStatus(native.constData());
    if (status.error != 0)
        throw InstallerError::fromErrno(status.error,
                                        u"Could not create the folder %1"_s.arg(shownPath(path)));
    // A path that exists but is not a folder fails with ENOTDIR.
    if (status.type != ItemType::folder)
        throw InstallerError::fromErrno(ENOTDIR,
                                        u"Could not create the folder %1"_s.arg(shownPath(path)));
}

QString childPath(const QString& folder, const QString& relative) {
    // For "/" and "a" this gives "/a", not "//a".
    if (folder.endsWith(u'/'))
        return folder + relative;
    return folder + u'/' + relative;
}

ScopedFolderAccess::ScopedFolderAccess(InstallerModel& model, QString folder)
    : m_model(model)
    , m_folder(std::move(folder))
    , m_started(m_model.folderBookmarks().startAccess(m_folder)) {}

ScopedFolderAccess::~ScopedFolderAccess() {
    if (m_started)
        m_model.folderBookmarks().stopAccess(m_folder);
}

const QStringList xppython3PlatformFolders = xppython3PlatformFolderNames();
const QStringList touchPortalExecutableNames{u"launcher.py"_s, u"tp-xplane-cessna-plugin-macos"_s};

FileOpsLog logLeftoversOf(InstallerModel& model) {
    return FileOpsLog(
        [&model](const QString& warning) { model.logLine(u"\u26A0\uFE0F "_s + warning); },
        [&model](const QString& done) { model.logLine(u"\u2022 "_s + done); });
}

void finishInterruptedWork(InstallerModel& model, const QString& folder) {
    try {
        FileTransaction(systemFilePrimitives(), logLeftoversOf(model))
            .finishInterrupted(folder, {});
    } catch (const InstallerError& error) {
        // A busy lock means another installation is working in the folder and will finish its own
        // work, so that error is not logged. Other InstallerErrors become warnings, and any other
        // exception propagates.
        if (error.domain() != u"Installer"_s || error.code() != FolderLock::busyCode)
            model.logLine(u"\u26A0\uFE0F "_s + error.message());
    }
}
