#include "ChildProcess.h"

#include <QProcess>

#include <csignal>

ChildOutcome runChildToEnd(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The installer ignores SIGPIPE; an ignored signal would stay ignored in
    // the child across exec.
    process.setChildProcessModifier([] { std::signal(SIGPIPE, SIG_DFL); });
    process.start();
    if (!process.waitForStarted(-1))
        return ChildOutcome{false, 0, process.errorString()};
    process.waitForFinished(-1);
    return ChildOutcome{true, process.exitCode(), {}};
}
