#pragma once

#include "core/Step.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QLocalServer;

// One installer window per user. The process that shows the window holds a
// lock file and listens on a local socket: both in $XDG_RUNTIME_DIR (the
// temporary folder when that is unset); on Windows the lock file is in
// %LOCALAPPDATA%\Quorvin and the socket a named pipe. A later launch
// that finds the lock held connects and asks that window to come to the
// front. The lock decides which of two racing launches opens the window, and
// it ends with its process, so a socket left by a killed one is stale and is
// replaced. A launch that picks components (a mode option, a program name)
// hands its choice to the open window, which takes it unless it has started
// installing.
class SingleWindow : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        mine,         // this process shows the window
        activated,    // the window of another process was asked to the front
        choiceKept,   // the same, and that window kept its own choice of components
        notAnswering, // another process holds the window but did not answer
    };

    explicit SingleWindow(QObject* parent = nullptr);
    ~SingleWindow() override;

    // Claims the window for this process or, when another process has it,
    // asks that one to show itself and to take the mode, when there is one,
    // waiting at most timeout for an answer.
    Claim claim(std::optional<Mode> mode = std::nullopt,
                std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Whether this process's window takes a mode that a later launch hands
    // it (main thread); without a handler every such mode is refused.
    void setModeHandler(std::function<bool(Mode)> handler) { m_modeHandler = std::move(handler); }
    // Lets a later launch open a window of its own.
    void release();

    static QString socketPath();
    static QString lockPath();

Q_SIGNALS:
    // Another launch asked for the window (main thread).
    void activationRequested();

private:
    enum class Lock { taken, heldByOther, unavailable };
    Lock tryLock();
    void releaseLock();
    void listen();
    void answer();

    std::intptr_t m_lock = -1; // the held lock file's descriptor or handle
    std::function<bool(Mode)> m_modeHandler;

    QLocalServer* m_server = nullptr;
};
