#include "core/FileOps.h"

#include "core/FolderLock.h"
#include "core/InstallerError.h"
#include "PosixFiles.h"
#include "TreeCopy.h"
#include "TreeRemoval.h"
#include "FileSystem.h"

#include <QFile>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// ---- Staging names ----

// A copy is built, and an old item taken out of the way, inside one hidden
// work folder beside the destination: a plugin folder one level further down
// is loaded by neither X-Plane nor XPPython3 nor Touch Portal, and it is on
// the same file system, so the swap stays atomic. In it, "NAME.new-XXXXXX"
// holds a copy being built (after an exchange, the old item on its way out),
// "NAME.old-XXXXXX" an old item moved aside and still whole, and
// "NAME.del-XXXXXX" an old item being removed, never to come back. Names too
// long for the file system keep a prefix of NAME and a hash of all of it.
//
// Earlier versions kept the same items beside the destination as
// ".NAME.quorvin-new-XXXXXX" and so on; those are cleared too.
constexpr char kWorkFolder[] = ".quorvin-work";
constexpr std::size_t kRandomLength = 6;

std::string randomSuffix() {
    static constexpr char alphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string suffix;
    for (std::size_t i = 0; i < kRandomLength; ++i)
        suffix += alphabet[pick(device)];
    return suffix;
}

class StagingNames {
public:
    enum Kind { copy, aside, doomed };

    static StagingNames inWorkFolder(const std::string& name) {
        return StagingNames(name, "", {".new-", ".old-", ".del-"});
    }
    static StagingNames besideDestination(const std::string& name) {
        return StagingNames(name, ".", {".quorvin-new-", ".quorvin-old-", ".quorvin-del-"});
    }

    std::string fresh(Kind kind) const { return m_stem + m_markers[kind] + randomSuffix(); }

    bool matches(const std::string& entry, Kind kind) const {
        const std::string& marker = m_markers[kind];
        if (entry.size() != m_stem.size() + marker.size() + kRandomLength ||
            entry.compare(0, m_stem.size(), m_stem) != 0 ||
            entry.compare(m_stem.size(), marker.size(), marker) != 0)
            return false;
        for (std::size_t i = entry.size() - kRandomLength; i < entry.size(); ++i) {
            if (!std::isalnum(static_cast<unsigned char>(entry[i])))
                return false;
        }
        return true;
    }

private:
    StagingNames(const std::string& name, const std::string& prefix,
                 std::array<std::string, 3> markers)
        : m_markers(std::move(markers)) {
        const std::size_t room = NAME_MAX - prefix.size() - m_markers[0].size() - kRandomLength;
        if (name.size() <= room) {
            m_stem = prefix + name;
            return;
        }
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a: stable across runs
        for (const unsigned char c : name)
            hash = (hash ^ c) * 1099511628211ull;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        m_stem = prefix + name.substr(0, room - 17) + "~" + hex;
    }

    std::string m_stem;
    std::array<std::string, 3> m_markers;
};

QString joinPath(const std::string& folder, const std::string& name) {
    return displayPath(folder == "/" ? "/" + name : folder + "/" + name);
}

// Clears, in stagingFd, what an interrupted earlier copy to the destination
// name in parentFd left behind. An old item moved aside whose replacement
// never arrived goes back to its place first. A leftover that resists is
// reported and stays; it does not stand in the way, since every copy takes
// fresh names. Runs only under the folder's lock: another installation's
// copy in progress is never touched.
void cleanUpInterruptedCopies(int parentFd, const std::string& name, int stagingFd,
                              const std::string& stagingFolder, const StagingNames& names,
                              const FileOpsWarning& warn) {
    std::vector<std::string> entries;
    listDirectory(stagingFd, entries);
    struct stat st;
    bool destinationExists = ::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    for (const std::string& entry : entries) {
        if (!destinationExists && names.matches(entry, StagingNames::aside) &&
            ::renameat(stagingFd, entry.c_str(), parentFd, name.c_str()) == 0) {
            destinationExists = true;
            continue;
        }
        if (!names.matches(entry, StagingNames::copy) &&
            !names.matches(entry, StagingNames::aside) &&
            !names.matches(entry, StagingNames::doomed))
            continue;
        if (const int error = removeTree(stagingFd, entry.c_str()); error != 0 && warn)
            warn(u"Could not remove %1 left by an earlier installation: %2"_s.arg(
                joinPath(stagingFolder, entry), systemErrorText(error)));
    }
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

// Takes an item in the work folder out for good: it is renamed to a name
// that is never put back (a half-removed tree must never be taken for a whole
// one), then removed. What resists stays in the work folder, where nothing
// loads it, is passed to warn, and the next copy or removal of the same name
// tries again.
void discardFromWorkFolder(int workFd, std::string item, const StagingNames& names,
                           const std::string& workPath, const QString& resistMessage,
                           const FileOpsWarning& warn) {
    const std::string doomed = names.fresh(StagingNames::doomed);
    if (renameNoReplace(workFd, item.c_str(), workFd, doomed.c_str()) == 0)
        item = doomed;
    if (const int error = removeTree(workFd, item.c_str()); error != 0 && warn)
        warn(resistMessage.arg(joinPath(workPath, item), systemErrorText(error)));
}

// The work folder's path beside the item name in parent.
std::string workFolderPath(const std::string& parent) {
    return (parent == "/" ? "" : parent) + "/" + kWorkFolder;
}

// Clears what interrupted copies to the name left, beside it (earlier
// versions) and in the work folder. The caller holds the folder's lock.
void cleanUpBefore(int parentFd, const ParentAndName& destination, const FileOpsWarning& warn) {
    cleanUpInterruptedCopies(parentFd, destination.name, parentFd, destination.parent,
                             StagingNames::besideDestination(destination.name), warn);
    if (const FileDescriptor leftFrom = openWorkFolder(parentFd, false); leftFrom.valid())
        cleanUpInterruptedCopies(parentFd, destination.name, leftFrom.get(),
                                 workFolderPath(destination.parent),
                                 StagingNames::inWorkFolder(destination.name), warn);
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
        throw InstallerError::fromErrno(EINVAL, u"Could not remove %1"_s.arg(path));
    FileDescriptor parent(::open(split.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        throw InstallerError::fromErrno(errno, u"Could not remove %1"_s.arg(path));
    if (const int error = removeTree(parent.get(), split.name.c_str()))
        throw InstallerError::fromErrno(error, u"Could not remove %1"_s.arg(path));
}

void copyReplacing(const QString& from, const QString& to, SwapMethod method,
                   const FileOpsWarning& warn) {
    const QByteArray source = nativePath(from);
    const ParentAndName destination = splitPath(nativePath(to));
    const QString whatFailed = u"Could not copy %1 to %2"_s.arg(from, to);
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
    const StagingNames names = StagingNames::inWorkFolder(destination.name);

    struct stat sourceStat;
    if (::lstat(source.constData(), &sourceStat) != 0)
        throw InstallerError::fromErrno(errno, whatFailed);
    if (S_ISDIR(sourceStat.st_mode) && destinationInsideSource(source, destination))
        throw InstallerError(u"POSIX"_s, EINVAL,
                             whatFailed + u": the destination lies inside the source"_s);

    const FileDescriptor work = openWorkFolder(parent.get(), true);
    if (!work.valid())
        throw InstallerError::fromErrno(errno, whatFailed);

    // Build the copy under a fresh name.
    std::string staging;
    for (int attempt = 0;; ++attempt) {
        staging = names.fresh(StagingNames::copy);
        try {
            copyTree(AT_FDCWD, source.constData(), work.get(), staging.c_str(), sourceStat);
            break;
        } catch (const CopyFailure& failure) {
            const bool nameTaken = failure.relative.empty() && failure.error == EEXIST;
            if (nameTaken && attempt < 8)
                continue; // nothing of ours is there
            if (!nameTaken)
                removeTree(work.get(), staging.c_str());
            if (failure.relative.empty())
                throw InstallerError::fromErrno(failure.error, whatFailed);
            throw InstallerError::fromErrno(failure.error, u"Could not copy %1 to %2"_s.arg(
                                                               from + displayPath(failure.relative),
                                                               to + displayPath(failure.relative)));
        }
    }

    // One flush of the whole file system instead of one per file: the copy is
    // on disk before it replaces anything.
    if (const int error = makeFileSystemDurable(parent.get())) {
        removeTree(work.get(), staging.c_str());
        throw InstallerError::fromErrno(error, whatFailed);
    }

    const char* name = destination.name.c_str();
    const QString whatFailedToReplace = u"Could not replace %1"_s.arg(to);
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
        warn(u"Could not write the folder %1 to disk: %2"_s.arg(displayPath(destination.parent),
                                                                systemErrorText(error)));

    // The old item is out of the way. It is renamed before its removal: a
    // half-removed tree must never be taken for a whole one and put back.
    // What of it resists stays in the work folder, where nothing loads it,
    // and the next copy to this destination tries again.
    if (!leftover.empty())
        discardFromWorkFolder(work.get(), leftover, names, workPath,
                              u"Could not remove the replaced copy, kept at %1: %2. The next "
                              u"installation tries again."_s,
                              warn);
}

bool removeCrashSafely(const QString& path, const FileOpsWarning& warn) {
    const ParentAndName item = splitPath(nativePath(path));
    const QString whatFailed = u"Could not remove %1"_s.arg(path);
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
    const StagingNames names = StagingNames::inWorkFolder(item.name);
    const std::string doomed = names.fresh(StagingNames::doomed);
    if (const int error =
            renameNoReplace(parent.get(), item.name.c_str(), work.get(), doomed.c_str()))
        throw InstallerError::fromErrno(error, whatFailed);
    if (const int error = makeFolderDurable(parent.get()); error != 0 && warn)
        warn(u"Could not write the folder %1 to disk: %2"_s.arg(displayPath(item.parent),
                                                                systemErrorText(error)));
    discardFromWorkFolder(work.get(), doomed, names, workFolderPath(item.parent),
                          u"Could not remove everything of the removed item, kept at %1: %2. "
                          u"The next installation or removal tries again."_s,
                          warn);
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
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}
