#include "core/FileOps.h"

#include "FileSystem.h"
#include "PosixFiles.h"
#include "TreeCopy.h"
#include "TreeRemoval.h"
#include "core/FolderLock.h"
#include "core/InstallerError.h"
#include "core/StagingNames.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Names here are single path components: NAME_MAX bytes at most.
constexpr StagingNames::Limits kLimits{NAME_MAX, false};

// The staging folder stagingFd (at path) as the shared clean-up sees it:
// leftovers go back to name in parentFd or are removed.
StagingFolder stagingFolder(int parentFd, const std::string& name, int stagingFd,
                            const std::string& path) {
    StagingFolder folder;
    folder.path = path;
    folder.putBack = [=](const std::string& entry) {
        return ::renameat(stagingFd, entry.c_str(), parentFd, name.c_str()) == 0;
    };
    folder.removeTree = [=](const std::string& entry) {
        return removeTree(stagingFd, entry.c_str());
    };
    folder.rename = [=](const std::string& from, const std::string& to) {
        return renameNoReplace(stagingFd, from.c_str(), stagingFd, to.c_str());
    };
    return folder;
}

// Clears what an interrupted earlier copy to the name left in stagingFd.
void cleanUpInterruptedCopies(int parentFd, const std::string& name, int stagingFd,
                              const std::string& stagingPath, const StagingNames& names,
                              const FileOpsWarning& warn) {
    StagingFolder folder = stagingFolder(parentFd, name, stagingFd, stagingPath);
    listDirectory(stagingFd, folder.entries);
    struct stat st;
    const bool destinationExists = ::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    clearInterruptedCopies(folder, names, destinationExists, warn);
}

// The work folder in parentFd, created when missing and asked to. Something
// else under its name (a file, a link) is ours to replace: the name is reserved.
FileDescriptor openWorkFolder(int parentFd, bool create) {
    if (!create)
        return FileDescriptor(
            ::openat(parentFd, kWorkFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::mkdirat(parentFd, kWorkFolder, 0755) != 0 && errno != EEXIST)
            return FileDescriptor();
        FileDescriptor work(
            ::openat(parentFd, kWorkFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (work.valid() || (errno != ENOTDIR && errno != ELOOP))
            return work;
        ::unlinkat(parentFd, kWorkFolder, 0);
    }
    return FileDescriptor();
}

// Removes the work folder once nothing is left in it.
void removeWorkFolderIfEmpty(int parentFd) {
    ::unlinkat(parentFd, kWorkFolder, AT_REMOVEDIR);
}

// True when `to` would lie inside the folder `from`: the copy would then
// contain its own staging folder, without end.
bool destinationInsideSource(const QByteArray& from, const ParentAndName& to) {
    char fromReal[PATH_MAX];
    char parentReal[PATH_MAX];
    if (!::realpath(from.constData(), fromReal) || !::realpath(to.parent.c_str(), parentReal))
        return false;
    std::string source = fromReal;
    std::string destination = parentReal;
    if (destination != "/")
        destination += "/";
    destination += to.name;
    if (source == "/")
        return true;
    return destination.compare(0, source.size() + 1, source + "/") == 0;
}

// Clears what interrupted copies to the name left, beside it (earlier
// versions) and in the work folder. The caller holds the folder's lock.
void cleanUpBefore(int parentFd, const ParentAndName& destination, const FileOpsWarning& warn) {
    cleanUpInterruptedCopies(parentFd, destination.name, parentFd, destination.parent,
                             StagingNames::besideDestination(destination.name, kLimits), warn);
    if (const FileDescriptor leftFrom = openWorkFolder(parentFd, false); leftFrom.valid())
        cleanUpInterruptedCopies(parentFd, destination.name, leftFrom.get(),
                                 workFolderPath(destination.parent),
                                 StagingNames::inWorkFolder(destination.name, kLimits), warn);
}

// Removes the work folder once nothing is left in it, on every way out.
struct WorkFolderTidy {
    int parentFd;
    ~WorkFolderTidy() { removeWorkFolderIfEmpty(parentFd); }
};

bool exchangeUnsupported(int error) {
    return error == EINVAL || error == ENOTSUP || error == ENOSYS;
}

} // namespace

void removeItem(const QString& path) {
    const ParentAndName split = splitPath(nativePath(path));
    if (!isUsableName(split.name))
        throw InstallerError::fromErrno(EINVAL, StagingMessages::removeFailed(path));
    FileDescriptor parent(::open(split.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        throw InstallerError::fromErrno(errno, StagingMessages::removeFailed(path));
    if (const int error = removeTree(parent.get(), split.name.c_str()))
        throw InstallerError::fromErrno(error, StagingMessages::removeFailed(path));
}

void copyReplacing(const QString& from, const QString& to, SwapMethod method,
                   const FileOpsWarning& warn) {
    const QByteArray source = nativePath(from);
    const ParentAndName destination = splitPath(nativePath(to));
    const QString whatFailed = StagingMessages::copyFailed(from, to);
    if (!isUsableName(destination.name) || destination.name == kWorkFolder)
        throw InstallerError::fromErrno(EINVAL, whatFailed);

    FileDescriptor parent(::open(destination.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        throw InstallerError::fromErrno(errno, whatFailed);
    // Everything from here to the end, clean-up included, happens under the
    // folder's lock, so it can never touch another installation's work.
    const FolderLock lock(parent.get(), displayPath(destination.parent));

    const WorkFolderTidy tidy{parent.get()};
    cleanUpBefore(parent.get(), destination, warn);
    const std::string workPath = workFolderPath(destination.parent);
    const StagingNames names = StagingNames::inWorkFolder(destination.name, kLimits);

    struct stat sourceStat;
    if (::lstat(source.constData(), &sourceStat) != 0)
        throw InstallerError::fromErrno(errno, whatFailed);
    if (S_ISDIR(sourceStat.st_mode) && destinationInsideSource(source, destination))
        throw InstallerError(u"POSIX"_s, EINVAL, whatFailed + StagingMessages::insideSource());

    const FileDescriptor work = openWorkFolder(parent.get(), true);
    if (!work.valid())
        throw InstallerError::fromErrno(errno, whatFailed);

    // Build the copy under a fresh name.
    const int workFd = work.get();
    const std::string staging = buildStagingCopy(
        names,
        [&](const std::string& name) {
            copyTree(AT_FDCWD, source.constData(), workFd, name.c_str(), sourceStat);
        },
        [&](const std::string& name) { removeTree(workFd, name.c_str()); }, from, to);

    // One flush of the whole file system instead of one per file: the copy is
    // on disk before it replaces anything.
    if (const int error = makeFileSystemDurable(parent.get())) {
        removeTree(work.get(), staging.c_str());
        throw InstallerError::fromErrno(error, whatFailed);
    }

    const char* name = destination.name.c_str();
    const QString whatFailedToReplace = StagingMessages::replaceFailed(to);
    struct stat existing;
    std::string leftover; // the old item in the work folder, once swapped out
    if (::fstatat(parent.get(), name, &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        if (::renameat(work.get(), staging.c_str(), parent.get(), name) != 0) {
            const int error = errno;
            removeTree(work.get(), staging.c_str());
            throw InstallerError::fromErrno(error, whatFailedToReplace);
        }
    } else {
        bool swapped = false;
        if (method == SwapMethod::exchange) {
            const int error = exchangeEntries(work.get(), staging.c_str(), parent.get(), name);
            if (error == 0) {
                swapped = true;
                leftover = staging;
            } else if (!exchangeUnsupported(error)) {
                removeTree(work.get(), staging.c_str());
                throw InstallerError::fromErrno(error, whatFailedToReplace);
            }
        }
        if (!swapped) {
            leftover = names.fresh(StagingNames::aside);
            if (const int error =
                    renameNoReplace(parent.get(), name, work.get(), leftover.c_str())) {
                removeTree(work.get(), staging.c_str());
                throw InstallerError::fromErrno(error, whatFailedToReplace);
            }
            if (::renameat(work.get(), staging.c_str(), parent.get(), name) != 0) {
                const int error = errno;
                // The old item goes back; should even that fail, it waits in
                // the work folder, whole, and the next copy puts it back.
                ::renameat(work.get(), leftover.c_str(), parent.get(), name);
                removeTree(work.get(), staging.c_str());
                throw InstallerError::fromErrno(error, whatFailedToReplace);
            }
        }
    }
    // Make the new name durable too; the copy is in place either way.
    if (const int error = makeFolderDurable(parent.get()); error != 0 && warn)
        warn(StagingMessages::folderNotDurable(displayPath(destination.parent),
                                               systemErrorText(error)));

    // The old item is out of the way. It is renamed before its removal: a
    // half-removed tree must never be taken for a whole one and put back.
    // What of it resists stays in the work folder, where nothing loads it,
    // and the next copy to this destination tries again.
    if (!leftover.empty())
        discardFromWorkFolder(stagingFolder(parent.get(), destination.name, work.get(), workPath),
                              leftover, names, StagingMessages::replacedCopyResists(), warn);
}

bool removeCrashSafely(const QString& path, const FileOpsWarning& warn) {
    const ParentAndName item = splitPath(nativePath(path));
    const QString whatFailed = StagingMessages::removeFailed(path);
    if (!isUsableName(item.name) || item.name == kWorkFolder)
        throw InstallerError::fromErrno(EINVAL, whatFailed);
    FileDescriptor parent(::open(item.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) {
        if (errno == ENOENT)
            return false;
        throw InstallerError::fromErrno(errno, whatFailed);
    }
    const FolderLock lock(parent.get(), displayPath(item.parent));
    const WorkFolderTidy tidy{parent.get()};
    cleanUpBefore(parent.get(), item, warn);

    struct stat st;
    if (::fstatat(parent.get(), item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return false;
        throw InstallerError::fromErrno(errno, whatFailed);
    }
    const FileDescriptor work = openWorkFolder(parent.get(), true);
    if (!work.valid())
        throw InstallerError::fromErrno(errno, whatFailed);
    // One rename takes the whole item out of the loading folder: whenever
    // this stops, the item is either all there or gone from where it loads.
    const StagingNames names = StagingNames::inWorkFolder(item.name, kLimits);
    const std::string doomed = names.fresh(StagingNames::doomed);
    if (const int error =
            renameNoReplace(parent.get(), item.name.c_str(), work.get(), doomed.c_str()))
        throw InstallerError::fromErrno(error, whatFailed);
    if (const int error = makeFolderDurable(parent.get()); error != 0 && warn)
        warn(StagingMessages::folderNotDurable(displayPath(item.parent), systemErrorText(error)));
    discardFromWorkFolder(
        stagingFolder(parent.get(), item.name, work.get(), workFolderPath(item.parent)), doomed,
        names, StagingMessages::removedItemResists(), warn);
    return true;
}

void copyOverwrite(const QString& from, const QString& to, const FileOpsWarning& warn) {
    const QByteArray source = nativePath(from);
    struct stat st;
    const bool sourceIsFolder = ::stat(source.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!sourceIsFolder) {
        const std::string parent = splitPath(nativePath(to)).parent;
        std::error_code error;
        std::filesystem::create_directories(parent, error);
        if (error)
            throw InstallerError::fromErrno(
                error.value(), u"Could not create the folder %1"_s.arg(
                                   QFile::decodeName(QByteArray::fromStdString(parent))));
    }
    copyReplacing(from, to, SwapMethod::exchange, warn);
}

QString itemName(const QString& path) {
    return lastPathComponent(path, u"/");
}
