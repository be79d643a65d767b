#include "FileOps.h"

#include "InstallerError.h"

#include <QFile>

#include <cctype>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// ---- Small POSIX helpers ----

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports a late write error (network file systems give them here).
    int close() {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// A path in the file system's byte form. A NUL inside would silently cut the
// path short in every system call, so such a path is refused.
QByteArray nativePath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || bytes.contains('\0'))
        throw InstallerError::fromErrno(EINVAL, u"Invalid path \"%1\""_s.arg(path));
    return bytes;
}

QString displayPath(const std::string& bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// Splits "/a/b/c" (trailing slashes ignored) into the folder "/a/b" and the name "c".
struct ParentAndName {
    std::string parent;
    std::string name;
};

ParentAndName splitPath(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {".", path.toStdString()};
    return {slash == 0 ? std::string("/") : path.left(slash).toStdString(),
            path.mid(slash + 1).toStdString()};
}

bool isUsableName(const std::string& name) {
    return !name.empty() && name != "." && name != "..";
}

int listDirectory(int dirFd, std::vector<std::string>& names) {
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DirHandle dir(::fdopendir(fd));
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    return errno;
}

// Removes name in dirFd and, for a folder, everything in it; links are removed,
// never followed. Folders that the owner may not change are opened up first:
// what is being removed needs no protection any more. Returns 0 or the first
// error met; it goes on with the rest after an error.
int removeTreeAt(int dirFd, const char* name) {
    if (::unlinkat(dirFd, name, 0) == 0)
        return 0;
    const int unlinkError = errno;
    if (unlinkError != EISDIR && unlinkError != EPERM)
        return unlinkError;

    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return unlinkError;
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmodat(dirFd, name, (st.st_mode & 07777) | S_IRWXU, 0);

    FileDescriptor folder(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return errno;
    std::vector<std::string> names;
    int firstError = listDirectory(folder.get(), names);
    for (const std::string& child : names) {
        const int error = removeTreeAt(folder.get(), child.c_str());
        if (error != 0 && error != ENOENT && firstError == 0)
            firstError = error;
    }
    if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0 && firstError == 0)
        firstError = errno;
    return firstError;
}

// Unlinks the files of a folder tree with several threads at once. Where the
// file system discards freed blocks as files go (SSDs mounted with
// "discard"), an unlink mostly waits for the device, and waits overlap well:
// eight threads remove a tree of 10,000 files three times as fast as one.
// Best effort and silent: folders stay, and whatever could not be unlinked is
// left to removeTreeAt(), which also reports the errors.
class ParallelUnlinker {
public:
    static constexpr int threadCount = 8;

    // Takes ownership of rootFd, an open folder.
    explicit ParallelUnlinker(int rootFd) { m_queue.push_back(rootFd); }

    void run() {
        std::vector<std::thread> threads;
        try {
            for (int i = 1; i < threadCount; ++i)
                threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started, and this one, do it all.
        }
        work();
        for (std::thread& thread : threads)
            thread.join();
    }

private:
    // Folders wait in the queue as open descriptors; past this many, a thread
    // clears a subfolder itself, so a wide tree cannot exhaust descriptors.
    static constexpr std::size_t maxQueued = 64;

    void work() {
        for (;;) {
            int fd;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_busy == 0; });
                if (m_queue.empty())
                    return;
                fd = m_queue.back();
                m_queue.pop_back();
                ++m_busy;
            }
            clearFolder(fd);
            {
                std::lock_guard lock(m_mutex);
                --m_busy;
            }
            m_changed.notify_all();
        }
    }

    // Takes ownership of fd.
    void clearFolder(int fd) {
        DirHandle dir(::fdopendir(fd));
        if (!dir) {
            ::close(fd);
            return;
        }
        std::vector<std::string> files;
        std::vector<std::string> folders;
        while (const dirent* entry = ::readdir(dir.get())) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(::dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = IFTODT(st.st_mode);
            }
            (type == DT_DIR ? folders : files).emplace_back(name);
        }
        const int dirFd = ::dirfd(dir.get());
        for (const std::string& file : files)
            ::unlinkat(dirFd, file.c_str(), 0);
        for (const std::string& folder : folders) {
            const int child =
                ::openat(dirFd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            bool queued = false;
            {
                std::lock_guard lock(m_mutex);
                if (m_queue.size() < maxQueued) {
                    m_queue.push_back(child);
                    queued = true;
                }
            }
            if (queued)
                m_changed.notify_one();
            else
                clearFolder(child);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_queue;
    int m_busy = 0;
};

// removeTreeAt() for trees that may be large: the files go in parallel first.
int removeTree(int dirFd, const char* name) {
    if (::unlinkat(dirFd, name, 0) == 0)
        return 0;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        ParallelUnlinker(fd).run();
    return removeTreeAt(dirFd, name);
}

// ---- The recursive copy ----

// The failure of one item, as an error number and its path below the roots.
struct CopyFailure {
    int error;
    std::string relative;
};

class TreeCopier {
public:
    // Copies the item srcName in srcDir (st: its lstat) to dstName in dstDir,
    // which must not exist yet. Throws CopyFailure.
    void copyItem(int srcDir, const char* srcName, int dstDir, const char* dstName,
                  const struct stat& st) {
        if (S_ISREG(st.st_mode))
            copyFile(srcDir, srcName, dstDir, dstName, st);
        else if (S_ISDIR(st.st_mode))
            copyDirectory(srcDir, srcName, dstDir, dstName, st);
        else if (S_ISLNK(st.st_mode))
            copySymlink(srcDir, srcName, dstDir, dstName, st);
        else
            fail(ENOTSUP); // sockets, devices and pipes have no place in what we install
    }

private:
    [[noreturn]] void fail(int error) const { throw CopyFailure{error, m_relative}; }

    void copyFile(int srcDir, const char* srcName, int dstDir, const char* dstName,
                  const struct stat& st) {
        FileDescriptor in(::openat(srcDir, srcName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!in.valid())
            fail(errno);
        FileDescriptor out(
            ::openat(dstDir, dstName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid())
            fail(errno);
        copyContents(in.get(), out.get(), st.st_size);
        copyAttributes(in.get(), out.get());
        finish(out.get(), st);
        if (out.close() != 0)
            fail(errno);
    }

    void copyDirectory(int srcDir, const char* srcName, int dstDir, const char* dstName,
                       const struct stat& st) {
        FileDescriptor in(
            ::openat(srcDir, srcName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!in.valid())
            fail(errno);
        // Owner-only until the content is in place; the source's mode comes last, so
        // a read-only folder can still be filled.
        if (::mkdirat(dstDir, dstName, 0700) != 0)
            fail(errno);
        FileDescriptor out(
            ::openat(dstDir, dstName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!out.valid())
            fail(errno);

        const int listFd = ::dup(in.get());
        if (listFd < 0)
            fail(errno);
        DirHandle dir(::fdopendir(listFd));
        if (!dir) {
            const int error = errno;
            ::close(listFd);
            fail(error);
        }
        const std::size_t base = m_relative.size();
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                if (errno != 0)
                    fail(errno);
                break;
            }
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            m_relative.append("/").append(name);
            struct stat childStat;
            if (::fstatat(in.get(), name, &childStat, AT_SYMLINK_NOFOLLOW) != 0)
                fail(errno);
            copyItem(in.get(), name, out.get(), name, childStat);
            m_relative.resize(base);
        }
        copyAttributes(in.get(), out.get());
        finish(out.get(), st);
    }

    void copySymlink(int srcDir, const char* srcName, int dstDir, const char* dstName,
                     const struct stat& st) {
        // st_size is the target's length on most file systems, 0 on some.
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        for (;;) {
            const ssize_t length = ::readlinkat(srcDir, srcName, target.data(), target.size());
            if (length < 0)
                fail(errno);
            if (static_cast<std::size_t>(length) < target.size()) {
                target[static_cast<std::size_t>(length)] = '\0';
                break;
            }
            target.resize(target.size() * 2);
        }
        if (::symlinkat(target.data(), dstDir, dstName) != 0)
            fail(errno);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::utimensat(dstDir, dstName, times, AT_SYMLINK_NOFOLLOW) != 0)
            fail(errno);
    }

    void copyContents(int in, int out, off_t size) {
        bool useRange = true;
        off_t copied = 0;
        for (;;) {
            if (useRange) {
                const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
                if (n > 0) {
                    copied += n;
                    continue;
                }
                if (n == 0) {
                    // Some file systems report nothing to copy for files that have
                    // content; reading tells for sure.
                    if (copied == 0 && size > 0) {
                        useRange = false;
                        continue;
                    }
                    return;
                }
                if (errno == EINTR)
                    continue;
                if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
                    useRange = false; // the offsets moved with what was copied so far
                    continue;
                }
                fail(errno);
            }
            if (m_buffer.empty())
                m_buffer.resize(std::size_t(1) << 17);
            const ssize_t n = ::read(in, m_buffer.data(), m_buffer.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno);
            }
            if (n == 0)
                return;
            writeAll(out, m_buffer.data(), static_cast<std::size_t>(n));
        }
    }

    void writeAll(int out, const char* data, std::size_t length) {
        while (length > 0) {
            const ssize_t n = ::write(out, data, length);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno);
            }
            data += n;
            length -= static_cast<std::size_t>(n);
        }
    }

    // Extended attributes, the quarantine mark among them. Attributes that the
    // destination cannot hold at all (no support, or a namespace closed to
    // this user) are left behind; any other failure fails the copy.
    void copyAttributes(int in, int out) {
        ssize_t listSize = ::flistxattr(in, nullptr, 0);
        if (listSize < 0) {
            if (errno == ENOTSUP)
                return;
            fail(errno);
        }
        if (listSize == 0)
            return;
        std::vector<char> names;
        for (;;) {
            names.resize(static_cast<std::size_t>(listSize));
            listSize = ::flistxattr(in, names.data(), names.size());
            if (listSize >= 0)
                break;
            if (errno != ERANGE)
                fail(errno);
            listSize = ::flistxattr(in, nullptr, 0);
            if (listSize < 0)
                fail(errno);
        }
        std::vector<char> value;
        for (std::size_t at = 0; at < static_cast<std::size_t>(listSize);) {
            const char* name = names.data() + at;
            at += std::strlen(name) + 1;
            ssize_t valueSize;
            for (;;) {
                valueSize = ::fgetxattr(in, name, nullptr, 0);
                if (valueSize < 0)
                    break;
                value.resize(static_cast<std::size_t>(valueSize) + 1);
                valueSize = ::fgetxattr(in, name, value.data(), value.size());
                if (valueSize >= 0 || errno != ERANGE)
                    break;
            }
            if (valueSize < 0) {
                if (errno == ENODATA)
                    continue; // removed meanwhile
                fail(errno);
            }
            if (::fsetxattr(out, name, value.data(), static_cast<std::size_t>(valueSize), 0) != 0) {
                if (errno == ENOTSUP || errno == EPERM)
                    continue;
                fail(errno);
            }
        }
    }

    // Mode last: set-user-ID survives, and a read-only item was still writable
    // while it was filled.
    void finish(int out, const struct stat& st) {
        if (::fchmod(out, st.st_mode & 07777) != 0)
            fail(errno);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out, times) != 0)
            fail(errno);
    }

    std::string m_relative;
    std::vector<char> m_buffer;
};

// ---- Staging names ----

// Hidden names beside the destination: ".NAME.quorvin-new-XXXXXX" holds a copy
// being built (after an exchange, the old item on its way out),
// ".NAME.quorvin-old-XXXXXX" an old item moved aside and still whole,
// ".NAME.quorvin-del-XXXXXX" an old item being removed, never to come back.
// Names too long for the file system keep a prefix of NAME and a hash of all of it.
constexpr std::size_t kMarkerLength = 13; // ".quorvin-new-"
constexpr std::size_t kRandomLength = 6;

std::string stagingStem(const std::string& name) {
    const std::size_t room = NAME_MAX - 1 - kMarkerLength - kRandomLength;
    if (name.size() <= room)
        return "." + name;
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a: stable across runs
    for (const unsigned char c : name)
        hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return "." + name.substr(0, room - 17) + "~" + hex;
}

bool isStagingName(const std::string& entry, const std::string& stem, const char* marker) {
    if (entry.size() != stem.size() + kMarkerLength + kRandomLength ||
        entry.compare(0, stem.size(), stem) != 0 ||
        entry.compare(stem.size(), kMarkerLength, marker) != 0)
        return false;
    for (std::size_t i = entry.size() - kRandomLength; i < entry.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(entry[i])))
            return false;
    }
    return true;
}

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

// Clears what an interrupted earlier copy to the same destination left
// behind. An old item moved aside whose replacement never arrived goes back
// to its place first. Best effort: a leftover that resists stays and does not
// stand in the way, since every copy takes fresh names.
void cleanUpInterruptedCopies(int parentFd, const std::string& name, const std::string& stem) {
    std::vector<std::string> entries;
    listDirectory(parentFd, entries);
    struct stat st;
    bool destinationExists = ::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    for (const std::string& entry : entries) {
        if (!destinationExists && isStagingName(entry, stem, ".quorvin-old-") &&
            ::renameat(parentFd, entry.c_str(), parentFd, name.c_str()) == 0) {
            destinationExists = true;
            continue;
        }
        if (isStagingName(entry, stem, ".quorvin-new-") ||
            isStagingName(entry, stem, ".quorvin-old-") ||
            isStagingName(entry, stem, ".quorvin-del-"))
            removeTree(parentFd, entry.c_str());
    }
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

void copyReplacing(const QString& from, const QString& to, SwapMethod method) {
    const QByteArray source = nativePath(from);
    const ParentAndName destination = splitPath(nativePath(to));
    const QString whatFailed = u"Could not copy %1 to %2"_s.arg(from, to);
    if (!isUsableName(destination.name))
        throw InstallerError::fromErrno(EINVAL, whatFailed);

    FileDescriptor parent(::open(destination.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        throw InstallerError::fromErrno(errno, whatFailed);
    const std::string stem = stagingStem(destination.name);
    cleanUpInterruptedCopies(parent.get(), destination.name, stem);

    struct stat sourceStat;
    if (::lstat(source.constData(), &sourceStat) != 0)
        throw InstallerError::fromErrno(errno, whatFailed);
    if (S_ISDIR(sourceStat.st_mode) && destinationInsideSource(source, destination))
        throw InstallerError(u"POSIX"_s, EINVAL,
                             whatFailed + u": the destination lies inside the source"_s);

    // Build the copy under a fresh hidden name.
    std::string staging;
    for (int attempt = 0;; ++attempt) {
        staging = stem + ".quorvin-new-" + randomSuffix();
        try {
            TreeCopier().copyItem(AT_FDCWD, source.constData(), parent.get(), staging.c_str(),
                                  sourceStat);
            break;
        } catch (const CopyFailure& failure) {
            if (failure.relative.empty() && failure.error == EEXIST && attempt < 8)
                continue; // the name was taken: nothing of ours is there
            if (!(failure.relative.empty() && failure.error == EEXIST))
                removeTree(parent.get(), staging.c_str());
            if (failure.relative.empty())
                throw InstallerError::fromErrno(failure.error, whatFailed);
            throw InstallerError::fromErrno(failure.error, u"Could not copy %1 to %2"_s.arg(
                                                               from + displayPath(failure.relative),
                                                               to + displayPath(failure.relative)));
        }
    }

    // One flush of the whole file system instead of one per file: the copy is
    // on disk before it replaces anything.
    if (::syncfs(parent.get()) != 0) {
        const int error = errno;
        removeTree(parent.get(), staging.c_str());
        throw InstallerError::fromErrno(error, whatFailed);
    }

    const char* name = destination.name.c_str();
    const QString whatFailedToReplace = u"Could not replace %1"_s.arg(to);
    struct stat existing;
    std::string leftover; // the old item under a hidden name, once swapped out
    if (::fstatat(parent.get(), name, &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        if (::renameat(parent.get(), staging.c_str(), parent.get(), name) != 0) {
            const int error = errno;
            removeTree(parent.get(), staging.c_str());
            throw InstallerError::fromErrno(error, whatFailedToReplace);
        }
    } else {
        bool swapped = false;
        if (method == SwapMethod::exchange) {
            if (::renameat2(parent.get(), staging.c_str(), parent.get(), name, RENAME_EXCHANGE) ==
                0) {
                swapped = true;
                leftover = staging;
            } else if (errno != EINVAL) {
                const int error = errno;
                removeTree(parent.get(), staging.c_str());
                throw InstallerError::fromErrno(error, whatFailedToReplace);
            }
        }
        if (!swapped) {
            leftover = stem + ".quorvin-old-" + randomSuffix();
            if (::renameat2(parent.get(), name, parent.get(), leftover.c_str(), RENAME_NOREPLACE) !=
                    0 &&
                (errno != EINVAL ||
                 ::renameat(parent.get(), name, parent.get(), leftover.c_str()) != 0)) {
                const int error = errno;
                removeTree(parent.get(), staging.c_str());
                throw InstallerError::fromErrno(error, whatFailedToReplace);
            }
            if (::renameat(parent.get(), staging.c_str(), parent.get(), name) != 0) {
                const int error = errno;
                ::renameat(parent.get(), leftover.c_str(), parent.get(), name);
                removeTree(parent.get(), staging.c_str());
                throw InstallerError::fromErrno(error, whatFailedToReplace);
            }
        }
    }
    // Make the new name durable too; the copy is complete either way.
    ::fsync(parent.get());

    // The old item is out of the way; what of it resists removal stays hidden
    // and is cleared by the next copy to this destination. Moved aside, it is
    // renamed first: a half-removed tree must never be taken for a whole one
    // and put back.
    if (!leftover.empty()) {
        const std::string doomed = stem + ".quorvin-del-" + randomSuffix();
        if (::renameat2(parent.get(), leftover.c_str(), parent.get(), doomed.c_str(),
                        RENAME_NOREPLACE) == 0 ||
            (errno == EINVAL &&
             ::renameat(parent.get(), leftover.c_str(), parent.get(), doomed.c_str()) == 0))
            leftover = doomed;
        removeTree(parent.get(), leftover.c_str());
    }
}

void copyOverwrite(const QString& from, const QString& to) {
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
    copyReplacing(from, to);
}

QString itemName(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}
