#include "MaintenanceCommand.h"

#include "CommandLine.h"
#include "CommandModel.h"
#include "StatusCommand.h"
#include "StopSignals.h"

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

// Whether a stop signal has come (Ctrl-C, a logout, a closed terminal): the
// component in hand is finished, no further one is started.
bool stopRequested(const StopSignals& stopSignals) {
    QCoreApplication::processEvents();
    return stopSignals.first() != 0;
}

// Logs which components were not done, says on standard error what stopped
// the command, and returns 128 + the signal's number.
int stopped(InstallerModel& model, const StopSignals& stopSignals, const QString& what,
            const QString& notDone, const QList<Step>& rest) {
    QStringList titles;
    for (const Step component : rest)
        titles.append(componentTitle(component));
    model.logLine(u"\u26A0\uFE0F %1 stopped; %2: %3"_s.arg(what, notDone, titles.join(u", "_s)));
    QCoreApplication::processEvents();
    const int signal = stopSignals.first();
    print(stderr, u"%1 stopped by %2\n"_s.arg(what, StopSignals::name(signal)));
    return 128 + signal;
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
// checked once more. A stop signal ends it after the component in hand.
int runCheckCommand(const CommandLine& command, const QString& programName, bool repair) {
    StopSignals stopSignals;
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
        for (qsizetype i = 0; i < components.size(); ++i) {
            if (stopRequested(stopSignals))
                return stopped(*model, stopSignals, u"Verification"_s, u"not checked"_s,
                               components.mid(i));
            checks.append({components.at(i), model->verifyComponent(components.at(i), folders)});
        }
        for (qsizetype i = 0; i < checks.size(); ++i) {
            auto& [component, check] = checks[i];
            if (!repair || !isDamaged(check))
                continue;
            if (stopRequested(stopSignals)) {
                QList<Step> rest;
                for (qsizetype j = i; j < checks.size(); ++j) {
                    if (isDamaged(checks[j].second))
                        rest.append(checks[j].first);
                }
                return stopped(*model, stopSignals, u"Repair"_s, u"not repaired"_s, rest);
            }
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
    StopSignals stopSignals;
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
        for (qsizetype i = 0; i < components.size(); ++i) {
            if (stopRequested(stopSignals))
                return stopped(*model, stopSignals, u"Removal"_s, u"not removed"_s,
                               components.mid(i));
            model->removeComponent(components.at(i));
        }
    } catch (const InstallerError& error) {
        QCoreApplication::processEvents();
        print(stderr, error.message() + u"\n"_s);
        return 1;
    }
    QCoreApplication::processEvents(); // the installed states, refreshed through the main queue
    print(stdout, statusReport(*model));
    return 0;
}
