#include "CommandLine.h"
#include "InstallCommand.h"
#include "MaintenanceCommand.h"
#include "OneWindow.h"
#include "ProgramArguments.h"
#include "SingleWindow.h"
#include "StatusCommand.h"
#include "StopSignals.h"

#include "core/InstallerModel.h"
#include "ui/QuorvinApp.h"
#include "ui/Theme.h"
#include "ui/WizardView.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    keepRunningWithoutOutput();

    const QStringList arguments = programArguments(argc, argv);
    const QString programName = QFileInfo(arguments.value(0, u"quorvin"_s)).fileName();
    const CommandLine command = CommandLine::parse(arguments);

    switch (command.action) {
    case CommandLine::Action::help:
        print(stdout, usageText(programName));
        return 0;
    case CommandLine::Action::usageError:
        print(stderr, programName + u": "_s + command.error + u"\n\n"_s + usageText(programName));
        return 2;
    case CommandLine::Action::version: {
        QCoreApplication app(argc, argv); // needed to find the program's own folder
        print(stdout, versionText(QCoreApplication::applicationDirPath()));
        return 0;
    }
    case CommandLine::Action::status: {
        QCoreApplication app(argc, argv); // no window and no display needed
        return runStatusCommand();
    }
    case CommandLine::Action::install: {
        QCoreApplication app(argc, argv); // no window and no display needed
        return runInstallCommand(command, programName);
    }
    case CommandLine::Action::verify: {
        QCoreApplication app(argc, argv); // no window and no display needed
        return runVerifyCommand(command, programName);
    }
    case CommandLine::Action::repair: {
        QCoreApplication app(argc, argv); // no window and no display needed
        return runRepairCommand(command, programName);
    }
    case CommandLine::Action::uninstall: {
        QCoreApplication app(argc, argv); // no window and no display needed
        return runUninstallCommand(command, programName);
    }
    case CommandLine::Action::openWindow:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quorvin"_s);
    QApplication::setOrganizationName(u"Quorvin"_s);
    QApplication::setApplicationVersion(QStringLiteral(QUORVIN_VERSION));

    // One look on every desktop: the theme paints on Fusion's plain controls.
    QApplication::setStyle(u"Fusion"_s);
    // Every window of the program in the window's dark colours: message
    // boxes, the folder panel, tooltips.
    QApplication::setPalette(VNTheme::palette());
    if (const auto resources = AppBundle::current().resourcesPath())
        QApplication::setWindowIcon(QIcon(*resources + u"/AppIcon.png"_s));
    QApplication::setDesktopFileName(u"quorvin"_s);

    // One window per user: a launch while it is open brings it to the front.
    SingleWindow singleWindow;
    // A launch that picks components hands its choice to the open window.
    const Mode mode = InstallerModel::modeFor(command.modelArguments, AppBundle::current().name);
    switch (singleWindow.claim(mode == Mode::all ? std::nullopt : std::optional(mode))) {
    case SingleWindow::Claim::mine:
        break;
    case SingleWindow::Claim::activated:
        return 0;
    case SingleWindow::Claim::choiceKept:
        print(stderr, programName + u": the open Quorvin window has started installing and "
                                    u"keeps its choice of components\n"_s);
        return 0;
    case SingleWindow::Claim::notAnswering:
        print(stderr, programName + u": another Quorvin window is open but does not answer; "
                                    u"close it, or end its process, and try again\n"_s);
        return 1;
    }

    QuorvinApp quorvin;
    WizardView* window = quorvin.makeWindow();
    serveAsTheOneWindow(singleWindow, *window);
    window->show();
    return QApplication::exec();
}
