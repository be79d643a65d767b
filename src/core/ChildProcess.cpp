/*
 * Runs one program to its end with all three standard streams on the null device, after
 * prepareChildProcess has set up the process.
 */
#include "ChildProcess.h"

#include "platform/ChildSetup.h"

#include <QProcess>

ChildOutcome runChildToEnd(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    prepareChildProcess(process);
    process.start();
    // -1 means no time limit; a program that never starts returns status 0 with Qt's error text.
    if (!process.waitForStarted(-1))
        return ChildOutcome{false, 0, process.errorString()};
    process.waitForFinished(-1);
    return ChildOutcome{true, process.exitCode(), {}};
}
