#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A running process, the file it was started from, and what of a given
// folder it uses.
struct RunningProgram {
    qint64 pid = 0;
    QString executable; // absolute, links resolved
    // The paths inside the folder asked about that the process runs (its
    // program, or the script an interpreter runs), works in (its working
    // folder), holds open or has mapped; the first few of them, empty when none.
    QStringList usedInside;
};

// The processes that may be inspected, this one and the ones that started it
// left out (they only wait for it, and a shell may work in the folder): the current
// user's, and every user's when this process runs with the system's full
// rights. folder (absolute, links resolved) is the folder asked about; when
// empty, usedInside stays empty. Processes that may not be inspected, and
// those without an executable file (kernel threads), are skipped.
QList<RunningProgram> runningPrograms(const QString& folder);
