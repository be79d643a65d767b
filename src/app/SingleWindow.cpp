#include "SingleWindow.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray activateRequest = "activate\n";
const QByteArray activatedAnswer = "shown\n";

QString runtimeBase() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder =
        !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    return folder + u"/quorvin-"_s + QString::number(::getuid());
}

} // namespace

SingleWindow::SingleWindow(QObject* parent)
    : QObject(parent) {}

SingleWindow::~SingleWindow() {
    release();
}

QString SingleWindow::socketPath() {
    return runtimeBase() + u".socket"_s;
}

QString SingleWindow::lockPath() {
    return runtimeBase() + u".lock"_s;
}

SingleWindow::Claim SingleWindow::claim(std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        switch (tryLock()) {
        case Lock::taken:
            listen();
            return Claim::mine;
        case Lock::unavailable:
            return Claim::mine; // nothing to agree on here: every launch opens its window
        case Lock::heldByOther:
            break;
        }

        // The holder may be starting and not listen yet, or be ending and
        // about to let the lock go: try both until the deadline.
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(200)) {
            socket.write(activateRequest);
            socket.waitForBytesWritten(200);
            while (socket.bytesAvailable() < activatedAnswer.size() &&
                   socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            }
            if (socket.readAll().startsWith(activatedAnswer))
                return Claim::activated;
        }
        if (deadline.hasExpired())
            return Claim::notAnswering;
        QThread::msleep(50);
    }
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
        return error == EWOULDBLOCK ? Lock::heldByOther : Lock::unavailable;
    }
    m_lockFd = fd;
    return Lock::taken;
}

void SingleWindow::listen() {
    // Whatever socket is there was left by a process that has ended: the lock
    // would still be held otherwise.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleWindow::answer);
    // Should listening fail, the window still opens; later launches then
    // report that it does not answer.
    m_server->listen(socketPath());
}

void SingleWindow::answer() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == activateRequest) {
                Q_EMIT activationRequested();
                socket->write(activatedAnswer);
            }
            socket->disconnectFromServer();
        });
    }
}

void SingleWindow::release() {
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
}
