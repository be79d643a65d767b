/*
 * Builds the model that headless commands run on and checks the command-line folders for it.
 * makeCommandModel checks each given folder with existingFolder, then creates the model with a
 * GivenFolderPanel holding the cleaned paths. It runs detection and only afterwards picks the
 * given folders. requireFolders and commandUsageError print the usage errors that end a command
 * with status 2.
 */
#include "CommandModel.h"

#include "CommandLine.h"
#include "StatusCommand.h"

#include "core/InstallerModel.h"

#include "platform/ItemStatus.h"
#include "platform/PathBytes.h"

#include <QDir>

#include <cerrno>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Answers the folder panel with the folders given on the command line.
class GivenFolderPanel final : public FolderPanel {
public:
    GivenFolderPanel(std::optional<QString> xplane, std::optional<QString> touchPortal)
        : m_xplane(std::move(xplane))
        , m_touchPortal(std::move(touchPortal)) {}

    std::optional<QString> chooseFolder(const QString& confirmText,
                                        const std::optional<QString>&) override {
        // Only these two prompts are answered, matched as exact text. Any other prompt, or a
        // folder not given, gets none, as a cancelled panel would.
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
// Looked at through the path's own bytes, so that a name that is not valid
// UTF-8 is found as well.
std::optional<QString> existingFolder(const QString& given, const QString& option, QString* error) {
    const QByteArray bytes = pathBytes(given);
    // As a C string, a path with a NUL byte would be cut short and test a different path, so it
    // counts as missing.
    const ItemStatus status = bytes.contains('\0') ? ItemStatus{ItemType::missing, ENOENT}
                                                   : targetStatus(bytes.constData());
    // Any error from the check is reported as not existing, whatever its errno.
    if (status.error != 0) {
        *error = u"%1: %2 does not exist"_s.arg(option, given);
        return std::nullopt;
    }
    if (status.type != ItemType::folder) {
        *error = u"%1: %2 is not a folder"_s.arg(option, given);
        return std::nullopt;
    }
    // Relative names are joined to the current folder and cleaned, with no links resolved. For
    // example, xp/../X-Plane in /home/u gives /home/u/X-Plane.
    return QDir::isAbsolutePath(given) ? QDir::cleanPath(given)
                                       : QDir::cleanPath(QDir::currentPath() + u'/' + given);
}

} // namespace

int commandUsageError(const QString& programName, const QString& error) {
    print(stderr, programName + u": "_s + error + u"\n"_s);
    return 2;
}

std::unique_ptr<InstallerModel> makeCommandModel(const CommandLine& command,
                                                 const QString& programName) {
    std::optional<QString> xplane;
    std::optional<QString> touchPortal;
    QString error;
    // Both folders are checked before the model exists, and only the first bad one is printed.
    if (command.xplaneFolder &&
        !(xplane = existingFolder(*command.xplaneFolder, u"--xplane"_s, &error))) {
        commandUsageError(programName, error);
        return nullptr;
    }
    if (command.touchPortalFolder &&
        !(touchPortal = existingFolder(*command.touchPortalFolder, u"--touchportal"_s, &error))) {
        commandUsageError(programName, error);
        return nullptr;
    }

    InstallerEnvironment environment = InstallerEnvironment::forProcess();
    environment.arguments = command.modelArguments;
    environment.folderPanel = std::make_unique<GivenFolderPanel>(xplane, touchPortal);
    auto model = std::make_unique<InstallerModel>(std::move(environment));

    // Picking after detection lets a given folder replace a detected one; a folder not given keeps
    // what detection found.
    detectAndWait(*model);
    if (xplane)
        model->pickXPlane();
    if (touchPortal)
        model->pickTP();
    return model;
}

bool requireFolders(const InstallerModel& model, const QString& programName, bool needsXPlane,
                    bool needsTouchPortal) {
    // The X-Plane folder is checked first, so when both are missing only its error is printed.
    if (needsXPlane && !model.xplanePath()) {
        commandUsageError(programName,
                          u"the X\u2011Plane folder is not known: give it with --xplane DIR"_s);
        return false;
    }
    if (needsTouchPortal && !model.touchPortalPlugins()) {
        commandUsageError(
            programName,
            u"the Touch Portal plugins folder is not known: give it with --touchportal DIR"_s);
        return false;
    }
    return true;
}
