/*
 * Restores default SIGPIPE handling in child processes before they start.
 */
#include "platform/ChildSetup.h"

#include <QProcess>

#include <csignal>

void prepareChildProcess(QProcess& process) {
    // An ignored SIGPIPE would carry into the child through exec; this resets it there.
    process.setChildProcessModifier([] { std::signal(SIGPIPE, SIG_DFL); });
}
