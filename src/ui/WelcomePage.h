#pragma once

#include "WizardPage.h"

// What the installer does and what must be installed before it runs. No controls.
class WelcomePage : public WizardPage {
    Q_OBJECT

public:
    explicit WelcomePage(InstallerModel& model, QWidget* parent = nullptr);

    void refreshAll() override {}
    void refresh(InstallerModel::Field) override {}
};
