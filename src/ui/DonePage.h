#pragma once

#include "WizardPage.h"

class QLabel;
class StatusBlock;

// The result of the run and the installed versions as refreshed at its end.
// Its heading says what is true now: complete when every chosen component is
// installed, that nothing was installed when none was chosen, and which ones
// are no longer installed once some have been removed since.
class DonePage : public WizardPage {
    Q_OBJECT

public:
    explicit DonePage(InstallerModel& model, QWidget* parent = nullptr);

    void refreshAll() override;
    void refresh(InstallerModel::Field field) override;

    static QString headingFor(const InstallerModel& model);

private:
    void showResult();

    StatusBlock* m_status;
    QLabel* m_hint;
};
