#pragma once

#include "WizardPage.h"

class QAbstractButton;
class QLabel;
class StatusBlock;

// The components to install, as three toggles bound to the model, what is
// installed already, and what makes the X-Plane folder doubtful.
class ReviewPage : public WizardPage {
    Q_OBJECT

public:
    explicit ReviewPage(InstallerModel& model, QWidget* parent = nullptr);

    void refreshAll() override;
    void refresh(InstallerModel::Field field) override;

private:
    void showXPlaneNote();

    QAbstractButton* m_xppython;
    QAbstractButton* m_plugin;
    QAbstractButton* m_touchPortal;
    StatusBlock* m_status;
    QLabel* m_xplaneNote; // what makes the X-Plane folder doubtful
};
