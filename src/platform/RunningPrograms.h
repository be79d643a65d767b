#pragma once

#include <QList>
#include <QString>

// A running process and the file it was started from.
struct RunningProgram {
    qint64 pid = 0;
    QString executable; // absolute, links resolved
};

// The processes of the current user, this one left out, with their
// executables. Processes that may not be inspected, and those without an
// executable file (kernel threads), are skipped.
QList<RunningProgram> runningProgramsOfCurrentUser();
