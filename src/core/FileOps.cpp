/*
 * Path-level wrappers over FileTransaction and FilePrimitives. Each turns a QString path into
 * native bytes, splits it into parent and name, and throws InstallerError with EINVAL for an empty
 * path or one holding a NUL before any file is touched. Copies and crash-safe removals go through
 * a FileTransaction; removeItem removes the tree directly through an opened parent folder.
 */
#include "FileOps.h"

#include "InstallSupport.h"
#include "InstallerError.h"
#include "StagingNames.h"
#include "platform/ItemStatus.h"
#include "platform/PathBytes.h"

#include <QDir>

#include <cerrno>

namespace {

// The caller's message is used, so the error names the whole operation rather than this split.
ParentAndName split(const QString& path, const QString& whatFailed) {
    const QByteArray bytes = pathBytes(path);
    if (bytes.isEmpty() || bytes.contains('\0'))
        throw InstallerError::fromErrno(EINVAL, whatFailed);
    return splitPathBytes(bytes.toStdString());
}

QString textOf(const std::string& bytes) {
    return pathFromBytes(QByteArray::fromStdString(bytes));
}

} // namespace

void copyOverwrite(const QString& from, const QString& to, const FileOpsLog& log) {
    const QByteArray source = pathBytes(from);
    // targetStatus looks through links, so a link to a folder is treated as a folder source and no
    // parents are created.
    const bool sourceIsFolder =
        !source.contains('\0') && targetStatus(source.constData()).type == ItemType::folder;
    if (!sourceIsFolder)
        createFolderWithParents(textOf(split(to, StagingMessages::copyFailed(from, to)).parent));
    copyReplacing(from, to, SwapMethod::exchange, log);
}

void copyReplacing(const QString& from, const QString& to, SwapMethod method,
                   const FileOpsLog& log) {
    const ParentAndName destination = split(to, StagingMessages::copyFailed(from, to));
    FileTransaction(systemFilePrimitives(), log, method)
        .place(textOf(destination.parent), {ComponentItem{textOf(destination.name), from}});
}

void removeItem(const QString& path) {
    const QString whatFailed = StagingMessages::removeFailed(path);
    const ParentAndName item = split(path, whatFailed);
    // The name is refused before the parent folder is even opened.
    if (!isUsableName(item.name))
        throw InstallerError::fromErrno(EINVAL, whatFailed);
    FilePrimitives& files = systemFilePrimitives();
    int error = 0;
    const std::unique_ptr<OpenFolder> parent = files.openFolder(item.parent, error);
    if (!parent)
        throw InstallerError::fromErrno(error, whatFailed);
    // removeTree reports a system error number; any non-zero value becomes the thrown error.
    if ((error = files.removeTree(*parent, item.name)) != 0)
        throw InstallerError::fromErrno(error, whatFailed);
}

bool removeCrashSafely(const QString& path, const FileOpsLog& log) {
    const ParentAndName item = split(path, StagingMessages::removeFailed(path));
    // remove returns the names that were there, so an empty list means nothing was at the path.
    return !FileTransaction(systemFilePrimitives(), log)
                .remove(textOf(item.parent), {textOf(item.name)})
                .isEmpty();
}

QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString itemName(const QString& path) {
    const QByteArray bytes = pathBytes(path);
    // Unlike split, there is no check here, so itemName never throws.
    return textOf(splitPathBytes(bytes.toStdString()).name);
}
