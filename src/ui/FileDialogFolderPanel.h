#pragma once

#include "platform/FolderPanel.h"

// The folder panel of the program: a modal QFileDialog in the window's dark
// look, made anew for every question, that accepts exactly one existing
// folder. It opens at the folder chosen so far, else at the home folder.
class FileDialogFolderPanel final : public FolderPanel {
public:
    std::optional<QString> chooseFolder(const QString& confirmText,
                                        const std::optional<QString>& chosenSoFar) override;

    // Where the panel opens.
    static QString startFolder(const std::optional<QString>& chosenSoFar);
};
