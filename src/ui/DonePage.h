#pragma once

#include "WizardPage.h"

class StatusBlock;

// The result of the run and the installed versions as refreshed at its end.
class DonePage : public WizardPage {
    Q_OBJECT

public:
    explicit DonePage(InstallerModel& model, QWidget* parent = nullptr);

    void refreshAll() override;
    void refresh(InstallerModel::Field field) override;

private:
    StatusBlock* m_status;
};
