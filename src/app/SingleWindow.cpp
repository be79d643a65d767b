#include "SingleWindow.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// "activate\n", or with a mode "activate tp\n"; answered "shown\n", or
// "kept\n" when the window keeps its own choice.
const QByteArray activateRequest = "activate";
const QByteArray activatedAnswer = "shown\n";
const QByteArray choiceKeptAnswer = "kept\n";

QByteArray modeKey(Mode mode) {
    switch (mode) {
    case Mode::all:
        return "all";
    case Mode::xppython3Only:
        return "xppython3";
    case Mode::piOnly:
        return "pi";
    case Mode::tpOnly:
        return "tp";
    }
    return {};
}

std::optional<Mode> modeFromKey(const QByteArray& key) {
    for (const Mode mode : {Mode::all, Mode::xppython3Only, Mode::piOnly, Mode::tpOnly}) {
        if (modeKey(mode) == key)
            return mode;
    }
    return std::nullopt;
}

} // namespace

SingleWindow::SingleWindow(QObject* parent)
    : QObject(parent) {}

SingleWindow::~SingleWindow() {
    release();
}

SingleWindow::Claim SingleWindow::claim(std::optional<Mode> mode,
                                        std::chrono::milliseconds timeout) {
    const QByteArray request =
        (mode ? activateRequest + ' ' + modeKey(*mode) : activateRequest) + '\n';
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
            socket.write(request);
            socket.waitForBytesWritten(200);
            while (!socket.canReadLine() &&
                   socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            }
            const QByteArray answer = socket.readLine();
            if (answer == activatedAnswer)
                return Claim::activated;
            if (answer == choiceKeptAnswer)
                return Claim::choiceKept;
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
            const QByteArray request = socket->readLine().trimmed();
            const QList<QByteArray> words = request.split(' ');
            if (words.value(0) == activateRequest && words.size() <= 2) {
                bool kept = false;
                if (words.size() == 2) {
                    const std::optional<Mode> mode = modeFromKey(words.at(1));
                    kept = !mode || !m_modeHandler || !m_modeHandler(*mode);
                }
                Q_EMIT activationRequested();
                socket->write(kept ? choiceKeptAnswer : activatedAnswer);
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
