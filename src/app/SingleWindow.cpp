#include "SingleWindow.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

const QByteArray activateRequest = "activate\n";
const QByteArray activatedAnswer = "shown\n";

} // namespace

SingleWindow::SingleWindow(QObject* parent)
    : QObject(parent) {}

SingleWindow::~SingleWindow() {
    release();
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

void SingleWindow::listen() {
    // Whatever socket is there was left by a process that has ended: the lock
    // would still be held otherwise.
    QLocalServer::removeServer(socketPath()); // a no-op where names are named pipes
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
    releaseLock();
}
