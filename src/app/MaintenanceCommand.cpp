#include "MaintenanceCommand.h"

#include "CommandLine.h"
#include "CommandModel.h"
#include "StatusCommand.h"

#include "core/InstallerError.h"
#include "core/InstallerModel.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QList<Step> componentsToVerify(Mode mode) {
    switch (mode) {
    case Mode::all:
        return {Step::installXPPython, Step::installPI, Step::installTP};
    case Mode::xppython3Only:
        return {Step::installXPPython};
    case Mode::piOnly:
        return {Step::installPI};
    case Mode::tpOnly:
        return {Step::installTP};
    }
    return {};
}

// XPPython3 stays unless it is asked for alone: other Python plugins may rely on it.
QList<Step> componentsToRemove(Mode mode) {
    if (mode == Mode::all)
        return {Step::installPI, Step::installTP};
    return componentsToVerify(mode);
}

bool needsXPlane(const QList<Step>& components) {
    return components.contains(Step::installXPPython) || components.contains(Step::installPI);
}

} // namespace

int runVerifyCommand(const CommandLine& command, const QString& programName) {
    const std::unique_ptr<InstallerModel> model = makeCommandModel(command, programName);
    if (!model)
        return 2;
    const QList<Step> components = componentsToVerify(model->mode());
    if (!requireFolders(*model, programName, needsXPlane(components),
                        components.contains(Step::installTP)))
        return 2;

    QString report;
    bool allMatch = true;
    try {
        for (const Step component : components) {
            const ComponentCheck check = model->verifyComponent(component);
            allMatch = allMatch && check.matches();
            report += checkSummary(component, check) + u'\n';
        }
    } catch (const InstallerError& error) {
        print(stderr, error.message() + u"\n"_s);
        return 1;
    }
    QCoreApplication::processEvents(); // lines still queued for the screen
    print(stdout, report);
    return allMatch ? 0 : 1;
}

int runUninstallCommand(const CommandLine& command, const QString& programName) {
    const std::unique_ptr<InstallerModel> model = makeCommandModel(command, programName);
    if (!model)
        return 2;
    // The program's file name picks what to install, never what to remove: a
    // removal follows only the options given with it.
    const QList<Step> components = componentsToRemove(command.optionMode);
    if (!requireFolders(*model, programName, needsXPlane(components),
                        components.contains(Step::installTP)))
        return 2;

    if (components == QList<Step>{Step::installXPPython})
        model->logLine(u"\u2022 Removing XPPython3 alone: Python plugins that rely on it, ours "
                       u"included, stop loading until it is installed again"_s);
    try {
        for (const Step component : components)
            model->removeComponent(component);
    } catch (const InstallerError& error) {
        QCoreApplication::processEvents();
        print(stderr, error.message() + u"\n"_s);
        return 1;
    }
    QCoreApplication::processEvents(); // the installed states, refreshed through the main queue
    print(stdout, statusReport(*model));
    return 0;
}
