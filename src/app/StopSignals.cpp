#include "StopSignals.h"

#include <csignal>

using namespace Qt::StringLiterals;

// What both systems share: the names of the stops and the first one kept.

QString StopSignals::name(int signal) {
    switch (signal) {
    case SIGINT:
        return u"SIGINT"_s;
    case SIGTERM:
        return u"SIGTERM"_s;
#ifdef SIGHUP // a closed terminal
    case SIGHUP:
        return u"SIGHUP"_s;
#endif
#ifdef SIGBREAK // Ctrl+Break, a Windows console's own
    case SIGBREAK:
        return u"SIGBREAK"_s;
#endif
    default:
        return u"signal %1"_s.arg(signal);
    }
}

void StopSignals::receive(int signal) {
    if (m_first == 0)
        m_first = signal;
    Q_EMIT arrived(signal);
}
