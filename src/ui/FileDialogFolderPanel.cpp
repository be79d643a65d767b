#include "FileDialogFolderPanel.h"

#include "Theme.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

QString FileDialogFolderPanel::startFolder(const std::optional<QString>& chosenSoFar) {
    // Never the working folder, which is often the program's own.
    if (chosenSoFar && QFileInfo(*chosenSoFar).isDir())
        return *chosenSoFar;
    return QDir::homePath();
}

std::optional<QString>
FileDialogFolderPanel::chooseFolder(const QString& confirmText,
                                    const std::optional<QString>& chosenSoFar) {
    // No title or message of our own: the dialog's defaults.
    QFileDialog dialog(nullptr, QString(), startFolder(chosenSoFar));
    // A window of its own takes the application's palette, not the wizard's.
    dialog.setPalette(VNTheme::palette());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, confirmText);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}
