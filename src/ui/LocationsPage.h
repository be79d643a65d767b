#pragma once

#include "WizardPage.h"

class GlassCard;
class QLabel;
class QPushButton;
class VNSpinner;

// The two folders the installation needs: each one's path or "Not set", the
// "Detected" tag, and "Browse…"; "Rescan" runs the detection again.
class LocationsPage : public WizardPage {
    Q_OBJECT

public:
    explicit LocationsPage(InstallerModel& model, QWidget* parent = nullptr);

    void refreshAll() override;
    void refresh(InstallerModel::Field field) override;

Q_SIGNALS:
    // "Browse…" gave a folder.
    void folderChosen();

private:
    struct FolderCard {
        QString title;
        GlassCard* card = nullptr;
        QLabel* path = nullptr;
        QLabel* example = nullptr;
        QLabel* note = nullptr; // what the folder turned out to be (X-Plane's card)
        QWidget* tag = nullptr;
        QPushButton* browse = nullptr;
    };
    FolderCard makeFolderCard(const QString& key, const QString& title, const QString& example);
    static void show(const FolderCard& card, const std::optional<QString>& path, bool detected);
    // X-Plane's version and what makes its folder doubtful, under its path.
    void showXPlaneNote();
    void rescan();
    // Asks for the X-Plane folder, or the Touch Portal plugins folder;
    // folderChosen() follows when the panel gave one.
    void browse(bool xplane);

    VNSpinner* m_spinner;
    QPushButton* m_rescan;
    FolderCard m_xplane;
    FolderCard m_touchPortal;
};
