#pragma once

class QProcess;

// Prepares a child process before it starts: the installer ignores SIGPIPE,
// and an ignored signal would stay ignored in a child across exec, so where
// the system has signals the child gets their default handling back.
void prepareChildProcess(QProcess& process);
