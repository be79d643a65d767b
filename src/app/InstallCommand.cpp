#include "InstallCommand.h"

#include "CommandLine.h"
#include "CommandModel.h"
#include "StatusCommand.h"
#include "StopSignals.h"

#include "core/InstallerModel.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Runs the install flow and returns once it reached done, stopped on a
// failure or stopped after a step on a signal.
void installAndWait(InstallerModel& model) {
    QEventLoop loop;
    QObject::connect(&model, &InstallerModel::installEnded, &loop, &QEventLoop::quit);
    model.runInstallFlow();
    if (model.isInstalling())
        loop.exec();
}

// 128 + the signal's number, as a shell reports a process ended by it.
int stoppedBySignal(int signal, const QString& what) {
    print(stderr, u"Installation stopped by %1: %2\n"_s.arg(StopSignals::name(signal), what));
    return 128 + signal;
}

} // namespace

int runInstallCommand(const CommandLine& command, const QString& programName) {
    // From here on SIGINT and SIGTERM (Ctrl-C, a logout) let the running step
    // finish, start no further one, and end the command with 128 + signal.
    // Usage errors are still found before anything is touched, the log included.
    StopSignals stopSignals;
    const std::unique_ptr<InstallerModel> made = makeCommandModel(command, programName);
    if (!made)
        return 2;
    InstallerModel& model = *made;
    if (!requireFolders(model, programName, model.doInstallXPPython() || model.doInstallPI(),
                        model.doInstallTP()))
        return 2;

    bool stopping = false;
    QObject::connect(&stopSignals, &StopSignals::arrived, &model, [&](int signal) {
        if (!stopping && model.stopAfterCurrentStep()) {
            stopping = true;
            print(stderr, u"%1 received: stopping after %2\u2026\n"_s.arg(
                              StopSignals::name(signal), stepTitle(model.currentStep())));
        }
    });
    QCoreApplication::processEvents(); // a signal that came during detection
    if (const int signal = stopSignals.first()) {
        model.logLine(InstallerModel::notInstalledLine(model.installSteps()));
        return stoppedBySignal(signal, u"nothing was installed"_s);
    }

    installAndWait(model);
    QCoreApplication::processEvents(); // lines still queued for the screen
    // A signal during the last step stops nothing: the run then completed.
    if (const int signal = stopSignals.first();
        signal && !model.error() && model.currentStep() != Step::done)
        return stoppedBySignal(signal, u"the log names what was not installed"_s);
    if (const std::optional<QString> failure = model.error()) {
        print(stderr, *failure + u"\n"_s);
        return 1;
    }
    print(stdout, statusReport(model));
    return 0;
}
