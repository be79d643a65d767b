#include "core/FileOps.h"

#include "TreeCopy.h"
#include "TreeRemoval.h"
#include "WinFiles.h"
#include "core/FolderLock.h"
#include "core/InstallerError.h"
#include "core/StagingNames.h"

#include <cerrno>
#include <string>

using namespace Qt::StringLiterals;

// Windows has no atomic exchange of two names, so every swap here takes the
// old item aside first and puts it back should the copy fail to take its
// place. Each file of a copy is flushed to the disk as it is written, and
// every rename is written through.

namespace {

// A name is up to 255 UTF-16 units; counting its UTF-8 bytes stays below that.
constexpr StagingNames::Limits kLimits{255, true};

bool exists(const std::string& path) {
    ItemInfo info;
    return itemInfo(path, info) != ENOENT;
}

// The staging folder at path as the shared clean-up sees it: leftovers go
// back to destination or are removed.
StagingFolder stagingFolder(const std::string& path, const std::string& destination) {
    StagingFolder folder;
    folder.path = path;
    folder.putBack = [=](const std::string& entry) {
        return renameNoReplace(joinNative(path, entry), destination) == 0;
    };
    folder.removeTree = [=](const std::string& entry) {
        return removeTree(joinNative(path, entry));
    };
    folder.rename = [=](const std::string& from, const std::string& to) {
        return renameNoReplace(joinNative(path, from), joinNative(path, to));
    };
    return folder;
}

// Clears what an interrupted earlier copy to the destination left in the
// staging folder at path.
void cleanUpInterruptedCopies(const std::string& path, const std::string& destination,
                              const StagingNames& names, const FileOpsWarning& warn) {
    StagingFolder folder = stagingFolder(path, destination);
    listDirectory(path, folder.entries);
    clearInterruptedCopies(folder, names, exists(destination), warn);
}

// Clears what interrupted copies to the name left, beside it (earlier
// versions) and in the work folder. The caller holds the folder's lock.
void cleanUpBefore(const ParentAndName& destination, const FileOpsWarning& warn) {
    const std::string target = joinNative(destination.parent, destination.name);
    cleanUpInterruptedCopies(destination.parent, target,
                             StagingNames::besideDestination(destination.name, kLimits), warn);
    const std::string work = joinNative(destination.parent, kWorkFolder);
    ItemInfo info;
    if (itemInfo(work, info) == 0 && info.isDirectory() && !info.isLink())
        cleanUpInterruptedCopies(work, target,
                                 StagingNames::inWorkFolder(destination.name, kLimits), warn);
}

// The work folder in parent, created (hidden) when missing. Something else
// under its name (a file, a link) is ours to replace: the name is reserved.
// 0 or an errno value.
int createWorkFolder(const std::string& parent) {
    const std::string work = joinNative(parent, kWorkFolder);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::CreateDirectoryW(wide(work).c_str(), nullptr)) {
            ::SetFileAttributesW(wide(work).c_str(), FILE_ATTRIBUTE_HIDDEN);
            return 0;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            return lastErrno();
        ItemInfo info;
        if (const int error = itemInfo(work, info))
            return error;
        if (info.isDirectory() && !info.isLink())
            return 0;
        removeTree(work);
    }
    return EEXIST;
}

// Removes the work folder once nothing is left in it, on every way out.
struct WorkFolderTidy {
    std::string parent;
    ~WorkFolderTidy() { ::RemoveDirectoryW(wide(joinNative(parent, kWorkFolder)).c_str()); }
};

// The path the system resolves path to, links followed; the path itself
// where that is not to be had.
QString resolvedPath(const std::string& path) {
    const WinHandle handle(::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                         nullptr));
    std::wstring buffer(32768, L'\0');
    DWORD length = 0;
    if (handle.valid())
        length = ::GetFinalPathNameByHandleW(handle.get(), buffer.data(),
                                             static_cast<DWORD>(buffer.size()), 0);
    if (length == 0 || length >= buffer.size())
        length = ::GetFullPathNameW(wide(path).c_str(), static_cast<DWORD>(buffer.size()),
                                    buffer.data(), nullptr);
    if (length == 0 || length >= buffer.size())
        return displayPath(path);
    buffer.resize(length);
    return QString::fromStdWString(buffer).replace(u'\\', u'/');
}

// True when `to` would lie inside the folder `from`: the copy would then
// contain its own staging folder, without end. Names compare without case,
// as the file system does.
bool destinationInsideSource(const std::string& from, const ParentAndName& to) {
    QString source = resolvedPath(from);
    const QString parent = resolvedPath(to.parent);
    const QString destination =
        (parent.endsWith(u'/') ? parent : parent + u'/') + displayPath(to.name);
    if (!source.endsWith(u'/'))
        source += u'/';
    return destination.startsWith(source, Qt::CaseInsensitive);
}

// Creates path and its missing parents; 0 or an errno value.
int createFolders(const std::string& path) {
    ItemInfo info;
    if (itemInfo(path, info) == 0)
        return info.isDirectory() ? 0 : ENOTDIR;
    const ParentAndName split = splitPath(path);
    if (split.parent != path && !split.name.empty())
        if (const int error = createFolders(split.parent))
            return error;
    if (::CreateDirectoryW(wide(path).c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
        return 0;
    return lastErrno();
}

// The folder an item lives in, checked to be one; 0 or an errno value.
int checkFolder(const std::string& path) {
    ItemInfo info;
    if (const int error = itemInfo(path, info))
        return error;
    return info.isDirectory() ? 0 : ENOTDIR;
}

} // namespace

void removeItem(const QString& path) {
    const std::string native = nativePath(path);
    if (!isUsableName(splitPath(native).name))
        throw InstallerError::fromErrno(EINVAL, StagingMessages::removeFailed(path));
    if (const int error = removeTree(native))
        throw InstallerError::fromErrno(error, StagingMessages::removeFailed(path));
}

void copyReplacing(const QString& from, const QString& to, SwapMethod, const FileOpsWarning& warn) {
    const std::string source = nativePath(from);
    const ParentAndName destination = splitPath(nativePath(to));
    const QString whatFailed = StagingMessages::copyFailed(from, to);
    if (!isUsableName(destination.name) || destination.name == kWorkFolder)
        throw InstallerError::fromErrno(EINVAL, whatFailed);
    if (const int error = checkFolder(destination.parent))
        throw InstallerError::fromErrno(error, whatFailed);
    // Everything from here to the end, clean-up included, happens under the
    // folder's lock, so it can never touch another installation's work.
    const FolderLock lock(displayPath(destination.parent));

    const WorkFolderTidy tidy{destination.parent};
    cleanUpBefore(destination, warn);
    const std::string workPath = joinNative(destination.parent, kWorkFolder);
    const StagingNames names = StagingNames::inWorkFolder(destination.name, kLimits);

    ItemInfo sourceInfo;
    if (const int error = itemInfo(source, sourceInfo))
        throw InstallerError::fromErrno(error, whatFailed);
    if (sourceInfo.isDirectory() && !sourceInfo.isLink() &&
        destinationInsideSource(source, destination))
        throw InstallerError(u"POSIX"_s, EINVAL, whatFailed + StagingMessages::insideSource());

    if (const int error = createWorkFolder(destination.parent))
        throw InstallerError::fromErrno(error, whatFailed);

    // Build the copy under a fresh name; each file reaches the disk as it is
    // finished, so the copy is durable before it replaces anything.
    const std::string staging = joinNative(
        workPath,
        buildStagingCopy(
            names,
            [&](const std::string& name) {
                copyTree(source, joinNative(workPath, name), sourceInfo);
            },
            [&](const std::string& name) { removeTree(joinNative(workPath, name)); }, from, to));

    const std::string target = joinNative(destination.parent, destination.name);
    const QString whatFailedToReplace = StagingMessages::replaceFailed(to);
    std::string leftover; // the old item's name in the work folder, once moved aside
    if (!exists(target)) {
        if (const int error = renameNoReplace(staging, target)) {
            removeTree(staging);
            throw InstallerError::fromErrno(error, whatFailedToReplace);
        }
    } else {
        leftover = names.fresh(StagingNames::aside);
        if (const int error = renameNoReplace(target, joinNative(workPath, leftover))) {
            removeTree(staging);
            throw InstallerError::fromErrno(error, whatFailedToReplace);
        }
        if (const int error = renameNoReplace(staging, target)) {
            // The old item goes back; should even that fail, it waits in the
            // work folder, whole, and the next copy puts it back.
            renameNoReplace(joinNative(workPath, leftover), target);
            removeTree(staging);
            throw InstallerError::fromErrno(error, whatFailedToReplace);
        }
    }

    // The old item is out of the way. It is renamed before its removal: a
    // half-removed tree must never be taken for a whole one and put back.
    // What of it resists stays in the work folder, where nothing loads it,
    // and the next copy to this destination tries again.
    if (!leftover.empty())
        discardFromWorkFolder(stagingFolder(workPath, target), leftover, names,
                              StagingMessages::replacedCopyResists(), warn);
}

bool removeCrashSafely(const QString& path, const FileOpsWarning& warn) {
    const ParentAndName item = splitPath(nativePath(path));
    const QString whatFailed = StagingMessages::removeFailed(path);
    if (!isUsableName(item.name) || item.name == kWorkFolder)
        throw InstallerError::fromErrno(EINVAL, whatFailed);
    if (const int error = checkFolder(item.parent)) {
        if (error == ENOENT)
            return false;
        throw InstallerError::fromErrno(error, whatFailed);
    }
    const FolderLock lock(displayPath(item.parent));
    const WorkFolderTidy tidy{item.parent};
    cleanUpBefore(item, warn);

    const std::string target = joinNative(item.parent, item.name);
    ItemInfo info;
    if (const int error = itemInfo(target, info)) {
        if (error == ENOENT)
            return false;
        throw InstallerError::fromErrno(error, whatFailed);
    }
    if (const int error = createWorkFolder(item.parent))
        throw InstallerError::fromErrno(error, whatFailed);
    // One rename takes the whole item out of the loading folder: whenever
    // this stops, the item is either all there or gone from where it loads.
    const std::string workPath = joinNative(item.parent, kWorkFolder);
    const StagingNames names = StagingNames::inWorkFolder(item.name, kLimits);
    const std::string doomed = names.fresh(StagingNames::doomed);
    if (const int error = renameNoReplace(target, joinNative(workPath, doomed)))
        throw InstallerError::fromErrno(error, whatFailed);
    discardFromWorkFolder(stagingFolder(workPath, target), doomed, names,
                          StagingMessages::removedItemResists(), warn);
    return true;
}

void copyOverwrite(const QString& from, const QString& to, const FileOpsWarning& warn) {
    const DWORD attributes = ::GetFileAttributesW(wide(nativePath(from)).c_str());
    const bool sourceIsFolder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!sourceIsFolder) {
        const std::string parent = splitPath(nativePath(to)).parent;
        if (const int error = createFolders(parent))
            throw InstallerError::fromErrno(
                error, u"Could not create the folder %1"_s.arg(displayPath(parent)));
    }
    copyReplacing(from, to, SwapMethod::renameAside, warn);
}

QString itemName(const QString& path) {
    return lastPathComponent(path, u"/\\");
}
