#pragma once

#include <QObject>

// SIGINT, SIGTERM and SIGHUP turned into a Qt signal on the main thread while the
// object lives. The handler only hands the signal's number over; the work
// happens when the event loop takes it. On Windows the console's events
// stand for them: Ctrl+C for SIGINT, Ctrl+Break for SIGBREAK, and closing
// the console window, logging off or shutting down for SIGTERM.
class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    // Gives the signals back their default action.
    ~StopSignals() override;

    // The first signal that arrived, 0 while none has.
    int first() const { return m_first; }

    // "SIGINT", "SIGTERM", "SIGHUP" (and "SIGBREAK" on Windows).
    static QString name(int signal);

Q_SIGNALS:
    void arrived(int signal);

private:
    void receive(int signal);

    QObject* m_watcher = nullptr; // what tells of a signal, owned; none where nothing can
    int m_first = 0;
};

// Lets the process go on when its standard output goes away
// (`quorvin --install | head -3`): writes to it then fail, and the log
// file goes on.
void keepRunningWithoutOutput();
