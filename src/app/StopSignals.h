#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM turned into a Qt signal on the main thread while the
// object lives. The handler only writes the signal's number into a pipe; the
// work happens when the event loop reads it.
class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    // Gives both signals back their default action.
    ~StopSignals() override;

    // The first signal that arrived, 0 while none has.
    int first() const { return m_first; }

    // "SIGINT", "SIGTERM".
    static QString name(int signal);

Q_SIGNALS:
    void arrived(int signal);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
    int m_first = 0;
};
