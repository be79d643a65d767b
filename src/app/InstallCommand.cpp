#include "InstallCommand.h"

#include "CommandLine.h"
#include "StatusCommand.h"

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

    installAndWait(model);
    QCoreApplication::processEvents(); // lines still queued for the screen
    if (const std::optional<QString> failure = model.error()) {
        print(stderr, *failure + u"\n"_s);
        return 1;
    }
    print(stdout, statusReport(model));
    return 0;
}
