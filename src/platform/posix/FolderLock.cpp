#include "core/FolderLock.h"

#include "PosixFiles.h"
#include "core/InstallerError.h"

#include <QFile>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The folders this process holds: each locked once, through its own
// descriptor, and released when the last FolderLock on it goes.
struct HeldLock {
    int fd;
    int holders;
};

std::mutex heldMutex;
std::map<std::pair<std::uint64_t, std::uint64_t>, HeldLock>& heldLocks() {
    static std::map<std::pair<std::uint64_t, std::uint64_t>, HeldLock> locks;
    return locks;
}

// True once fd is locked, false when another process holds the lock: an
// installation never waits for another one, it says so at once. Errors other
// than contention mean the file system cannot lock; the lock is then left
// out rather than refusing to install at all.
bool tryLock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return errno != EWOULDBLOCK;
    }
}

} // namespace

QString FolderLock::busyMessage(const QString& folder) {
    return u"Another installation into %1 is running. Try again when it has finished."_s.arg(
        folder);
}

FolderLock::FolderLock(const QString& folder) {
    const QByteArray native = nativePath(folder);
    FileDescriptor fd(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        throw InstallerError::fromErrno(errno, u"Could not open the folder %1"_s.arg(folder));
    acquire(fd.get(), folder);
}

FolderLock::FolderLock(int folderFd, const QString& folder) {
    acquire(folderFd, folder);
}

void FolderLock::acquire(int folderFd, const QString& folder) {
    struct stat st;
    if (::fstat(folderFd, &st) != 0)
        throw InstallerError::fromErrno(errno, u"Could not open the folder %1"_s.arg(folder));
    m_device = st.st_dev;
    m_inode = st.st_ino;

    std::lock_guard guard(heldMutex);
    auto& locks = heldLocks();
    if (const auto held = locks.find({m_device, m_inode}); held != locks.end()) {
        ++held->second.holders;
        return;
    }
    // A descriptor of our own: flock() belongs to the open file, and the
    // caller's descriptor may close before this lock ends.
    FileDescriptor own(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!own.valid())
        throw InstallerError::fromErrno(errno, u"Could not open the folder %1"_s.arg(folder));
    if (!tryLock(own.get()))
        throw InstallerError::installer(busyCode, busyMessage(folder));
    locks.emplace(std::pair{m_device, m_inode}, HeldLock{own.release(), 1});
}

FolderLock::~FolderLock() {
    std::lock_guard guard(heldMutex);
    auto& locks = heldLocks();
    const auto held = locks.find({m_device, m_inode});
    if (held == locks.end() || --held->second.holders > 0)
        return;
    ::close(held->second.fd); // ends the lock
    locks.erase(held);
}
