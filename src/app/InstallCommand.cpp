#include "InstallCommand.h"

#include "CommandLine.h"
#include "StatusCommand.h"
#include "StopSignals.h"

#include "core/InstallerModel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Answers the folder panel with the folders given on the command line.
class GivenFolderPanel final : public FolderPanel {
public:
    GivenFolderPanel(std::optional<QString> xplane, std::optional<QString> touchPortal)
        : m_xplane(std::move(xplane))
        , m_touchPortal(std::move(touchPortal)) {}

    std::optional<QString> chooseFolder(const QString& confirmText) override {
        if (confirmText == FolderPanel::xplaneConfirmText)
            return m_xplane;
        if (confirmText == FolderPanel::touchPortalConfirmText)
            return m_touchPortal;
        return std::nullopt;
    }

private:
    std::optional<QString> m_xplane;
    std::optional<QString> m_touchPortal;
};

// The absolute path of a given folder, or none with the reason.
std::optional<QString> existingFolder(const QString& given, const QString& option, QString* error) {
    const QFileInfo info(given);
    if (!info.exists()) {
        *error = u"%1: %2 does not exist"_s.arg(option, given);
        return std::nullopt;
    }
    if (!info.isDir()) {
        *error = u"%1: %2 is not a folder"_s.arg(option, given);
        return std::nullopt;
    }
    return info.absoluteFilePath();
}

int usageError(const QString& programName, const QString& error) {
    print(stderr, programName + u": "_s + error + u"\n"_s);
    return 2;
}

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
    // Usage errors are found before anything is touched, the log included.
    std::optional<QString> xplane;
    std::optional<QString> touchPortal;
    QString error;
    if (command.xplaneFolder &&
        !(xplane = existingFolder(*command.xplaneFolder, u"--xplane"_s, &error)))
        return usageError(programName, error);
    if (command.touchPortalFolder &&
        !(touchPortal = existingFolder(*command.touchPortalFolder, u"--touchportal"_s, &error)))
        return usageError(programName, error);

    // From here on SIGINT and SIGTERM (Ctrl-C, a logout) let the running step
    // finish, start no further one, and end the command with 128 + signal.
    StopSignals stopSignals;
    InstallerEnvironment environment = InstallerEnvironment::forProcess();
    environment.arguments = command.modelArguments;
    environment.folderPanel = std::make_unique<GivenFolderPanel>(xplane, touchPortal);
    InstallerModel model(std::move(environment));

    detectAndWait(model);
    if (xplane)
        model.pickXPlane();
    if (touchPortal)
        model.pickTP();

    // The same rule as the locations page's "Next".
    if ((model.doInstallXPPython() || model.doInstallPI()) && !model.xplanePath())
        return usageError(programName,
                          u"the X\u2011Plane folder is not known: give it with --xplane DIR"_s);
    if (model.doInstallTP() && !model.touchPortalPlugins())
        return usageError(
            programName,
            u"the Touch Portal plugins folder is not known: give it with --touchportal DIR"_s);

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
