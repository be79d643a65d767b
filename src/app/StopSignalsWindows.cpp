#include "StopSignals.h"

#include <QMetaObject>

#include <windows.h>

#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Shared with the console's handler, which the system runs on a thread of its
// own. Never destroyed: the handler may still wait on them while the process
// ends.
struct Handover {
    std::mutex mutex;
    std::condition_variable released;
    std::function<void(int signal)> deliver; // set while a StopSignals lives
};

Handover& handover() {
    static auto* shared = new Handover;
    return *shared;
}

int signalFor(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
        return SIGBREAK;
    default:
        return SIGTERM; // the console window closed, a logoff, a shutdown
    }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    Handover& shared = handover();
    std::unique_lock lock(shared.mutex);
    if (!shared.deliver)
        return FALSE; // the default action: the process ends
    shared.deliver(signalFor(event));
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // The system ends the process once this returns (or after its grace
    // time): the running step gets until then, or until the command is done.
    shared.released.wait(lock, [&shared] { return !shared.deliver; });
    return TRUE;
}

} // namespace

StopSignals::StopSignals(QObject* parent)
    : QObject(parent) {
    {
        std::lock_guard lock(handover().mutex);
        handover().deliver = [this](int signal) {
            QMetaObject::invokeMethod(
                this, [this, signal] { receive(signal); }, Qt::QueuedConnection);
        };
    }
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    {
        std::lock_guard lock(handover().mutex);
        handover().deliver = nullptr;
    }
    handover().released.notify_all();
}

// Windows sends no signal for a closed pipe: the write fails and the work
// goes on.
void keepRunningWithoutOutput() {}
