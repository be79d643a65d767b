/*
 * Folder bookmarks on Linux are plain records of an absolute path and the device and inode numbers
 * stat reports for it. create checks that the path names an existing folder and encodes the
 * record; resolve decodes it, checks the path again and reports whether the folder found there is
 * still the one recorded. Every check follows links. The settings these bookmarks live in are a
 * plain file at the place QSettings uses.
 */
#include "../FolderBookmarks.h"

#include "../BookmarkRecord.h"
#include "../PathBytes.h"
#include "../SystemErrorText.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

bool nativeSettingsAreAFile() {
    return true;
}

std::optional<QString> nativeSettingsFile() {
    // Where QSettings keeps a user's settings: the configuration folder of
    // the base-directory rules, then organisation and application.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/Quorvin/Quorvin.conf"_s;
}

// Device and inode, through links; none when stat fails for any reason, so a missing path and an
// unreachable one look alike.
std::optional<ItemIdentity> itemIdentity(const QString& path) {
    struct stat info {};
    if (::stat(pathBytes(path).constData(), &info) != 0)
        return std::nullopt;
    return ItemIdentity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

std::optional<QByteArray> FolderBookmarks::create(const QString& folder, QString* error) const {
    // Only absolute paths are recorded, so resolving does not depend on the working folder.
    if (!folder.startsWith(u'/')) {
        *error = u"%1 is not an absolute path."_s.arg(folder);
        return std::nullopt;
    }
    struct stat info {};
    // stat follows links: a link to a folder is recorded under the link's path but with the
    // folder's device and inode.
    if (::stat(pathBytes(folder).constData(), &info) != 0) {
        *error = u"%1: %2"_s.arg(folder, systemErrorText(errno));
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = u"%1: %2"_s.arg(folder, systemErrorText(ENOTDIR));
        return std::nullopt;
    }
    return encodeBookmarkRecord(BookmarkRecord{folder, static_cast<quint64>(info.st_dev),
                                               static_cast<quint64>(info.st_ino)});
}

std::optional<FolderBookmarks::Resolved> FolderBookmarks::resolve(const QByteArray& data,
                                                                  QString* error) const {
    const BookmarkDecoding decoding = decodeBookmarkRecord(data);
    if (!decoding.record) {
        *error = decoding.error;
        return std::nullopt;
    }
    const BookmarkRecord& record = *decoding.record;
    struct stat info {};
    // ENOTDIR counts as gone too: a file standing where a parent folder was makes the path
    // unreachable in the same way.
    if (::stat(pathBytes(record.path).constData(), &info) != 0) {
        const int errorNumber = errno;
        *error = errorNumber == ENOENT || errorNumber == ENOTDIR
                     ? u"The folder %1 no longer exists."_s.arg(record.path)
                     : u"The folder %1 cannot be reached: %2."_s.arg(record.path,
                                                                     systemErrorText(errorNumber));
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = u"%1 is no longer a folder."_s.arg(record.path);
        return std::nullopt;
    }
    // A different device or inode means another folder now stands at the stored path; the path is
    // still returned with that flag, and the caller decides.
    const bool sameFolder = static_cast<quint64>(info.st_dev) == record.device &&
                            static_cast<quint64>(info.st_ino) == record.inode;
    return Resolved{record.path, !sameFolder};
}

bool FolderBookmarks::mayReadAndSearch(const QString& folder) {
    // access checks with the real user and group ids; read and search together are what listing
    // and entering the folder need.
    return ::access(pathBytes(folder).constData(), R_OK | X_OK) == 0;
}
