#pragma once

#include "WizardPage.h"

class QAbstractButton;
class StatusBlock;

// The components to install, as three toggles bound to the model, and what
// is installed already.
class ReviewPage : public WizardPage {
    Q_OBJECT

public:
    explicit ReviewPage(InstallerModel& model, QWidget* parent = nullptr);

    void refreshAll() override;
    void refresh(InstallerModel::Field field) override;

private:
    QAbstractButton* m_xppython;
    QAbstractButton* m_plugin;
    QAbstractButton* m_touchPortal;
    StatusBlock* m_status;
};
