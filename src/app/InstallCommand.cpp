#include "InstallCommand.h"

#include "CommandLine.h"
#include "CommandModel.h"
#include "StatusCommand.h"

#include "core/InstallerModel.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Runs the install flow and returns once it reached done or stopped on a failure.
void installAndWait(InstallerModel& model) {
    QEventLoop loop;
    QObject::connect(&model, &InstallerModel::changed, &loop, [&](InstallerModel::Field field) {
        if ((field == InstallerModel::Field::currentStep && model.currentStep() == Step::done) ||
            (field == InstallerModel::Field::error && model.error()))
            loop.quit();
    });
    model.runInstallFlow();
    if (!model.installSteps().isEmpty())
        loop.exec();
}

} // namespace

int runInstallCommand(const CommandLine& command, const QString& programName) {
    const std::unique_ptr<InstallerModel> made = makeCommandModel(command, programName);
    if (!made)
        return 2;
    InstallerModel& model = *made;
    if (!requireFolders(model, programName, model.doInstallXPPython() || model.doInstallPI(),
                        model.doInstallTP()))
        return 2;

    installAndWait(model);
    QCoreApplication::processEvents(); // lines still queued for the screen
    if (const std::optional<QString> failure = model.error()) {
        print(stderr, *failure + u"\n"_s);
        return 1;
    }
    print(stdout, statusReport(model));
    return 0;
}
