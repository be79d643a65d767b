/*
 * Places the single-window lock and socket under one per-user base path and takes the lock with a
 * non-blocking flock, which is held until it is released or the process ends.
 */
#include "SingleWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString runtimeBase() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset or missing XDG_RUNTIME_DIR falls back to the temporary folder, where the uid suffix
    // keeps each user's files apart.
    const QString folder =
        !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    return folder + u"/quorvin-"_s + QString::number(::getuid());
}

} // namespace

QString SingleWindow::socketPath() {
    return runtimeBase() + u".socket"_s;
}

QString SingleWindow::lockPath() {
    return runtimeBase() + u".lock"_s;
}

SingleWindow::Lock SingleWindow::tryLock() {
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_uid != ::getuid()) {
        // Not ours to lock (another user's file in a shared temporary folder).
        if (fd >= 0)
            ::close(fd);
        return Lock::unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // EWOULDBLOCK means another process's flock holds the file; any other error leaves this
        // launch without a lock.
        return error == EWOULDBLOCK ? Lock::heldByOther : Lock::unavailable;
    }
    m_lock = fd;
    return Lock::taken;
}

void SingleWindow::releaseLock() {
    if (m_lock >= 0)
        ::close(static_cast<int>(m_lock));
    m_lock = -1;
}
