#include "StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int stoppingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's ends; the handler writes, the notifier reads.
int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
    const int savedErrno = errno;
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = savedErrno;
}

void setAction(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restarted system calls: the install thread's file work goes on undisturbed.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

StopSignals::StopSignals(QObject* parent)
    : QObject(parent) {
    if (::pipe(signalPipe) != 0)
        return; // no pipe: both signals keep their default action
    for (const int end : signalPipe) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, O_NONBLOCK); // a full pipe never blocks the handler
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        while (::read(signalPipe[0], &number, 1) == 1)
            receive(number);
    });
    m_watcher = notifier;
    // A closed terminal (SIGHUP) stops the command as a logout does.
    for (const int signal : stoppingSignals)
        setAction(signal, onSignal);
}

StopSignals::~StopSignals() {
    if (!m_watcher)
        return;
    for (const int signal : stoppingSignals)
        setAction(signal, SIG_DFL);
    delete m_watcher;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

// A process whose standard output is a closed pipe would die of SIGPIPE at
// its next write; ignored, the write fails with EPIPE instead.
void keepRunningWithoutOutput() {
    std::signal(SIGPIPE, SIG_IGN);
}
