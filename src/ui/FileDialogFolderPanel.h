#pragma once

#include "platform/FolderPanel.h"

// The folder panel of the program: a modal QFileDialog, made anew for every
// question, that accepts exactly one existing folder.
class FileDialogFolderPanel final : public FolderPanel {
public:
    std::optional<QString> chooseFolder(const QString& confirmText) override;
};
