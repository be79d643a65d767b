#pragma once

#include <QString>

#include <optional>

// Asks the user for one existing folder. The program shows a modal file
// dialog; tests and the headless commands answer without a window.
class FolderPanel {
public:
    virtual ~FolderPanel() = default;

    // Blocks until the user answers. confirmText labels the button that
    // accepts the choice. None when the user cancels or chooses nothing.
    virtual std::optional<QString> chooseFolder(const QString& confirmText) = 0;
};
