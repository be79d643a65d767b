#pragma once

#include <QString>
#include <QStringList>

// How a child process ended.
struct ChildOutcome {
    bool started = false;
    int status = 0;     // the exit status, or the signal that ended it
    QString startError; // why it could not be started
};

// Starts program with the arguments, its output and error output going to
// /dev/null, and waits for it to end without any time limit.
ChildOutcome runChildToEnd(const QString& program, const QStringList& arguments);
