#include "platform/PathBytes.h"
#include "InstallSupport.h"

#include "InstallerError.h"
#include "InstallerModel.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

void createFolderWithParents(const QString& path) {
    const QByteArray native = pathBytes(path);
    // Walk down from the root, creating each missing component; the user's
    // umask decides the mode, as for any folder they make.
    for (qsizetype slash = native.indexOf('/', 1);; slash = native.indexOf('/', slash + 1)) {
        const QByteArray prefix = slash < 0 ? native : native.left(slash);
        if (!prefix.isEmpty() && ::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST)
            throw InstallerError::fromErrno(errno, u"Could not create the folder %1"_s.arg(path));
        if (slash < 0)
            break;
    }
    struct stat info;
    if (::stat(native.constData(), &info) != 0)
        throw InstallerError::fromErrno(errno, u"Could not create the folder %1"_s.arg(path));
    if (!S_ISDIR(info.st_mode))
        throw InstallerError::fromErrno(ENOTDIR, u"Could not create the folder %1"_s.arg(path));
}

QString childPath(const QString& folder, const QString& relative) {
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

const QStringList xppython3PlatformFolders{u"mac_x64"_s, u"mac_arm64"_s, u"mac"_s};
const QStringList touchPortalExecutableNames{u"launcher.py"_s, u"tp-xplane-cessna-plugin-macos"_s};

FileOpsWarning logLeftoversOf(InstallerModel& model) {
    return [&model](const QString& warning) { model.logLine(u"\u26A0\uFE0F "_s + warning); };
}
