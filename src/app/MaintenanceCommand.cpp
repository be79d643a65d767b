#include "MaintenanceCommand.h"

#include "CommandLine.h"
#include "CommandModel.h"
#include "StatusCommand.h"

#include "core/InstallerError.h"
#include "core/InstallerModel.h"

#include <QCoreApplication>

#include <algorithm>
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

// The summary lines of the checks, in the order of the components.
QString checkReport(const QList<std::pair<Step, ComponentCheck>>& checks) {
    QString report;
    for (const auto& [component, check] : checks)
        report += checkSummary(component, check) + u'\n';
    return report;
}

// --verify, and with repair --repair: what differs is installed again and
// checked once more.
int runCheckCommand(const CommandLine& command, const QString& programName, bool repair) {
    const std::unique_ptr<InstallerModel> model = makeCommandModel(command, programName);
    if (!model)
        return 2;
    const QList<Step> components = componentsToVerify(model->mode());
    if (!requireFolders(*model, programName, needsXPlane(components),
                        components.contains(Step::installTP)))
        return 2;

    const ComponentFolders folders = model->chosenFolders();
    QList<std::pair<Step, ComponentCheck>> checks;
    try {
        for (const Step component : components)
            checks.append({component, model->verifyComponent(component, folders)});
        for (auto& [component, check] : checks) {
            if (!repair || !isDamaged(check))
                continue;
            if (const std::optional<QString> failure = model->repairComponent(component, folders)) {
                QCoreApplication::processEvents();
                print(stderr, *failure + u"\n"_s);
                return 1;
            }
            check = model->verifyComponent(component, folders);
        }
    } catch (const InstallerError& error) {
        print(stderr, error.message() + u"\n"_s);
        return 1;
    }
    QCoreApplication::processEvents(); // lines still queued for the screen
    print(stdout, checkReport(checks));
    const bool allMatch = std::all_of(checks.begin(), checks.end(),
                                      [](const auto& checked) { return checked.second.matches(); });
    return allMatch ? 0 : 1;
}

} // namespace

int runVerifyCommand(const CommandLine& command, const QString& programName) {
    return runCheckCommand(command, programName, false);
}

int runRepairCommand(const CommandLine& command, const QString& programName) {
    return runCheckCommand(command, programName, true);
}

int runUninstallCommand(const CommandLine& command, const QString& programName) {
    const std::unique_ptr<InstallerModel> model = makeCommandModel(command, programName);
    if (!model)
        return 2;
    const QList<Step> components = componentsToRemove(model->mode());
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
