#pragma once

#include <QString>

#include <optional>

// Asks the user for one existing folder. The program shows a modal file
// dialog; tests and the headless commands answer without a window.
class FolderPanel {
public:
    // The confirm texts of the two folder choices.
    static inline const QString xplaneConfirmText = QStringLiteral("Choose X\u2011Plane Folder");
    static inline const QString touchPortalConfirmText =
        QStringLiteral("Choose Touch Portal Plugins");

    virtual ~FolderPanel() = default;

    // Blocks until the user answers. confirmText labels the button that
    // accepts the choice; chosenSoFar is the folder chosen for this question
    // before, where the panel opens. None when the user cancels or chooses
    // nothing.
    virtual std::optional<QString> chooseFolder(const QString& confirmText,
                                                const std::optional<QString>& chosenSoFar) = 0;
};
